/*
 * Feeds hand-built snapshot lines straight into handleGameLine() under a manual clock, with no
 * pipe or link task, and checks which game state comes out. The fixture carries the game timer in
 * gt_ from one snapshot to the next, so a test makes the game look paused by moving the clock and
 * sending the same timer again. Further tests check what hangs on that state: the change logger,
 * the gate in front of AI calls and the hold taken by a user's own action. Where the gate has to
 * wait, it runs on a second thread while the test moves the clock.
 */
#include "program/link/game_state.h"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "program/base/program.h"

#include "program/config/config.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/base/clock.h"
#include "program/link/dialogue_port.h"
#include "program/link/messages.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/wait.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// The dialogue's turn queue with one player turn in progress.
struct OnePlayerTurn final : link::DialoguePort {
  // A count above zero makes the gate wait on a paused game. GateRules, which does not install
  // this port, gets its refusal at once.
  int playerTurns() override { return 1; }
};

class GameState : public testing::Test {
 protected:
  void SetUp() override {
    // The program keeps a pointer to this fixture's member, so TearDown() has to clear it before
    // clock_ is destroyed.
    setClock(&clock_);
    markDisconnected();
  }
  void TearDown() override { setClock(nullptr); }
  // A snapshot line with the given game timer (none when negative) and focus.
  void snap(long long gt, bool fg = true) {
    corvane::test::SnapshotLine line;
    if (gt >= 0) line.gameTimer(gt);
    handleGameLine(line.focused(fg).line());
  }
  // Snapshots every 250 ms for duration, the timer moving or not.
  void stream(Duration duration, bool moving, bool fg = true) {
    // The clock moves before each snapshot, so the first one comes 250 ms after whatever was sent
    // before. A duration of 1250 ms sends five, at t = 0, 250, 500, 750 and 1000.
    for (Duration t{0}; t < duration; t += 250ms) {
      clock_.advance(250ms);
      if (moving) gt_ += 250;
      snap(gt_, fg);
    }
  }
  // Declared before program_ and so destroyed after it.
  ManualClock clock_;
  Program program_;  // fresh game state and configuration for every test
  long long gt_ = 1000;
};

TEST_F(GameState, StatesFollowTheSnapshots) {
  EXPECT_EQ(gameState(), kNotRunning);
  snap(gt_);
  EXPECT_EQ(gameState(), kPlaying);
  EXPECT_TRUE(isConnected());
  stream(1s, true);
  EXPECT_EQ(gameState(), kPlaying);
  // The timer last moved at the end of the 1 s stream. Five frozen snapshots bring the standstill
  // to 1.25 s; the two after them make it 1.75 s, past the limit.
  stream(1250ms, false);
  EXPECT_EQ(gameState(), kPlaying) << "a stopped timer counts as paused only after 1.5 s";
  stream(500ms, false);
  EXPECT_EQ(gameState(), kPaused);
  stream(500ms, false, false);
  EXPECT_EQ(gameState(), kInBackground);
  stream(250ms, true, false);
  EXPECT_EQ(gameState(), kPlaying) << "a moving timer wins over the background flag";
  // No snapshot arrives from here on, so the age of the last one decides. At 4.1 s its focus flag
  // gives the state although its timer had just moved; at 5.1 s the connection counts as gone
  // without any call to markDisconnected().
  clock_.advance(4100ms);
  EXPECT_EQ(gameState(), kInBackground) << "the last snapshot is over 4 s old and had no focus";
  EXPECT_TRUE(isConnected());
  clock_.advance(1000ms);
  EXPECT_EQ(gameState(), kNotRunning);
  EXPECT_FALSE(isConnected());
}

TEST_F(GameState, SnapshotsWithoutTimerCountAsProgress) {
  // Twelve steps of 250 ms make 3 s, twice the standstill that would count as paused if a missing
  // timer were taken for a stopped one.
  for (int i = 0; i < 12; ++i) {
    clock_.advance(250ms);
    snap(-1);
  }
  EXPECT_EQ(gameState(), kPlaying);
}

TEST_F(GameState, DisconnectEndsAtOnceAndKeepsTheLastPicture) {
  snap(gt_);
  markDisconnected();
  EXPECT_EQ(gameState(), kNotRunning);
  EXPECT_FALSE(isConnected());
  EXPECT_TRUE(currentWorld());
}

TEST_F(GameState, HelloConnectsAndKeepsBuildAndHook) {
  snap(gt_);
  markDisconnected();
  // No new snapshot is needed: the clock has not moved since the one above, and disconnecting did
  // not discard it.
  markHello(1794606036, 65792);
  EXPECT_EQ(gameBuild(), 1794606036);
  EXPECT_EQ(hookVersion(), 65792);
  EXPECT_EQ(gameState(), kPlaying) << "connected again; the last snapshot is fresh";
}

// The entry's wait on a game it cannot watch reads these: the link writes them down as it goes.
TEST_F(GameState, WritesDownWhatTheEntrysWaitReads) {
  // Held by reference and read again after each step, so the checks follow the link's live record.
  const LinkSeen& seen = linkSeen();
  EXPECT_FALSE(seen.connected);
  EXPECT_FALSE(seen.anySnapshot);
  markHello(1794606036, 65792);
  EXPECT_TRUE(seen.connected);
  EXPECT_FALSE(seen.anySnapshot);
  markDisconnected();
  clock_.advance(90s);
  snap(gt_);
  EXPECT_TRUE(seen.connected) << "a snapshot connects";
  EXPECT_TRUE(seen.anySnapshot);
  // The clock stands still between the snapshot and this reading, so the two times can be compared
  // exactly.
  const long long at = unixMillis();
  EXPECT_EQ(seen.lastSnapshotMillis, at);
  markDisconnected();
  clock_.advance(61s);
  EXPECT_FALSE(seen.connected);
  EXPECT_EQ(seen.lastSnapshotMillis, at) << "the last snapshot's time stays";
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
std::size_t countLines(std::string_view text) {
  std::size_t n = 0;
  for (const auto& line : recentLog())
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

TEST_F(GameState, LoggerWritesEachChangeOnce) {
  // Lines written before this test may match the prefix too, so the total at the end is compared
  // as a difference.
  std::size_t before = countLines("game state: ");
  GameStateLog log;
  log.tick();  // not running: remembered without a line
  snap(gt_);
  log.tick();
  log.tick();
  // The same timer 1.6 s later is past the 1.5 s limit, hence paused. Below, a step of just 10 in
  // the timer is enough to be playing again.
  clock_.advance(1600ms);
  snap(gt_);
  log.tick();
  gt_ += 10;
  snap(gt_);
  log.tick();
  EXPECT_EQ(countLines("game state: not running -> playing"), 1u);
  EXPECT_EQ(countLines("game state: playing -> paused"), 1u);
  EXPECT_EQ(countLines("game state: paused -> playing"), 1u);
  EXPECT_EQ(countLines("game state: ") - before, 3u);
}

// Compared whole with the gate's error, so a change of wording in the program has to be made here
// too.
constexpr std::string_view kOff =
    "Corvane's AI is switched off (AI On, in the game's Corvane settings page or at the top of the dashboard)";
constexpr std::string_view kOnHold = "the game isn't running (or is paused / in the background): AI calls are on hold";

TEST_F(GameState, GateRules) {
  updateConfig([](Config& c) { c.AIOn = false; });
  snap(gt_);
  auto off = aiGate("reply");
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().message, kOff);
  EXPECT_TRUE(aiGate("test"));
  {
    // AI is still switched off here; the hold alone lets the call through, and the inner braces
    // end it before the next part.
    DashboardHold hold;
    EXPECT_TRUE(aiGate("reply"));
  }
  updateConfig([](Config& c) { c.AIOn = true; });
  EXPECT_TRUE(aiGate("reply"));
  clock_.advance(2s);
  snap(gt_);  // same timer: paused
  // This must not wait: the manual clock is moved by this same thread, so a waiting gate would
  // never return.
  auto held = aiGate("reply");
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().message, kOnHold);
  EXPECT_TRUE(aiGate("test"));
}

TEST_F(GameState, ManuallyHoldsWhileWorkRunsAndAfterFailure) {
  EXPECT_EQ(dashboardAudioHold(), 0);
  // The hold is taken around the callback and given back on both outcomes; the count is 1 inside
  // it and 0 again after the failed call. The callback's own result is handed through.
  Result<std::string> text = manually([]() -> Result<std::string> {
    EXPECT_EQ(dashboardAudioHold(), 1);
    EXPECT_TRUE(aiGate("preview")) << "the game is not running, but the user asked";
    return std::string("done");
  });
  EXPECT_EQ(*text, "done");
  Result<void> failed = manually([]() -> Result<void> { return fail("provider said no"); });
  EXPECT_FALSE(failed);
  EXPECT_EQ(dashboardAudioHold(), 0);
}

TEST_F(GameState, GateWaitsForAPlayerTurnUntilTheGameResumes) {
  snap(gt_);
  clock_.advance(2s);
  snap(gt_);
  ASSERT_EQ(gameState(), kPaused);
  portOf<link::DialoguePort>().replace(std::make_shared<OnePlayerTurn>());
  // Atomic because the gate's thread writes it while this one polls. Until then it holds the
  // default id, which belongs to no running thread.
  std::atomic<std::thread::id> waiter;
  auto pending = std::async(std::launch::async, [&] {
    waiter = std::this_thread::get_id();
    return aiGate("reply");
  });
  // The clock is moved once the gate's thread sleeps on it, so the step falls within the wait and
  // not before it.
  ASSERT_TRUE(test::waitUntil([&] { return clock_.parked(waiter); }));
  clock_.advance(250ms);
  ASSERT_TRUE(test::waitUntil([&] { return clock_.parked(waiter); }));
  EXPECT_EQ(pending.wait_for(0ms), std::future_status::timeout) << "still paused: the call waits";
  gt_ += 100;
  // The moved timer makes the state playing; the clock step after it lets the waiting gate look
  // again.
  snap(gt_);
  clock_.advance(250ms);
  EXPECT_TRUE(pending.get());
}

TEST_F(GameState, GateGivesUpAfter120Seconds) {
  snap(gt_);
  clock_.advance(2s);
  snap(gt_);
  portOf<link::DialoguePort>().replace(std::make_shared<OnePlayerTurn>());
  std::atomic<std::thread::id> waiter;
  auto pending = std::async(std::launch::async, [&] {
    waiter = std::this_thread::get_id();
    return aiGate("reply");
  });
  // At 250 ms a step, 120 s take about 480 rounds. The 50 ms cap keeps the loop from hanging on a
  // thread that has already returned. No snapshots arrive meanwhile, so the state ages from paused
  // to not running; the refusal's text covers both.
  while (pending.wait_for(0ms) != std::future_status::ready) {
    if (test::waitUntil([&] { return clock_.parked(waiter); }, 50ms)) clock_.advance(250ms);
  }
  auto r = pending.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kOnHold);
}

}  // namespace
}  // namespace corvane
