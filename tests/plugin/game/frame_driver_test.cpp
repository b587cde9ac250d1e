// The per-frame driver of the real plug-in in the simulated game, on the injected clock: which sections
// each gate lets run (not ready, the pipe lost 7 and 8 s ago, slow mode by a frozen timer and by the
// slow flag), the pause count's cap, the speaking positions, the slow-frame report and the health guard
// of moved people.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>

#include "plugin/host/frame.h"
#include "program/base/jsonfields.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"

namespace corvane::test {
namespace {

using plugin::FrameSection;
using simhost::SimHost;

std::string idText(const link::EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}

std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

struct Session {
  PrivateRuntimeFolder runtime;
  std::optional<LinkServer> server{std::in_place};
  GameFolder folder;
  std::unique_ptr<SimHost> host = startPlugin(folder);
  const plugin::DriverState* driver = host->function<const plugin::DriverState* (*)()>("corvaneDriverState")();

  bool ran(FrameSection s) const { return (driver->sectionsRun >> static_cast<int>(s)) & 1; }
  void untilReady() {
    ASSERT_TRUE(runFramesUntil(*host, [&] { return driver->gameReady; }));
  }
  void frame() { host->runFrame(); }
};

TEST(FrameDriver, BeforeTheGameIsReadyTheFrameEndsAtTheFrameCount) {
  Session s;
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return s.server->connected(); }));
  s.frame();
  ASSERT_FALSE(s.driver->gameReady);
  EXPECT_FALSE(s.driver->readyOnce);
  for (FrameSection on :
       {FrameSection::KeyForwarding, FrameSection::Readiness, FrameSection::HeadAnchors, FrameSection::FrameCount})
    EXPECT_TRUE(s.ran(on)) << static_cast<int>(on);
  for (FrameSection off : {FrameSection::Jobs, FrameSection::SyntheticKeys, FrameSection::Pause,
                           FrameSection::SnapshotCadence, FrameSection::VoicePositions, FrameSection::SpeechAndPrompts,
                           FrameSection::StaysInside, FrameSection::Packages, FrameSection::GameSpeech})
    EXPECT_FALSE(s.ran(off)) << static_cast<int>(off);
  std::uint32_t count = s.driver->frameCount;
  s.frame();
  EXPECT_EQ(s.driver->frameCount, count + 1);

  s.untilReady();
  EXPECT_TRUE(s.driver->readyOnce);
  EXPECT_FALSE(s.ran(FrameSection::Jobs)) << "the jobs open from the frame after the first ready one";
  s.frame();
  for (FrameSection on : {FrameSection::Jobs, FrameSection::Pause, FrameSection::SnapshotCadence,
                          FrameSection::MovedPersonGuard, FrameSection::FrameCount, FrameSection::SpeechAndPrompts,
                          FrameSection::StaysInside, FrameSection::Packages, FrameSection::GameSpeech})
    EXPECT_TRUE(s.ran(on)) << static_cast<int>(on);
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return s.driver->peopleCount == 3; }));

  // A loading screen: not ready, the people list emptied, the frame ends at the frame count again.
  s.host->world().controlOn = false;
  s.frame();
  EXPECT_FALSE(s.driver->gameReady);
  EXPECT_EQ(s.driver->peopleCount, 0);
  EXPECT_TRUE(s.ran(FrameSection::Jobs)) << "once ready, the jobs section stays open";
  EXPECT_FALSE(s.ran(FrameSection::Packages));
}

// While the pipe is closed the frame goes on at the frame count: with the game ready the companions'
// sections and the game speech still run, the ones that need the link do not. For 8 s after the loss the
// key ring is left alone; after that a talk-key press gets the connecting notice.
TEST(FrameDriver, ThePipeLostSevenAndEightSecondsAgo) {
  Session s;
  s.untilReady();
  s.server.reset();  // Corvane.exe is gone and does not come back
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return s.host->logCount("lost Corvane.exe") == 1; }));
  std::uint64_t lost = SimHost::now() - 16;
  s.host->runFrames(5);
  EXPECT_TRUE(s.driver->gameReady) << "kept from the last frame with the link";
  EXPECT_TRUE(s.ran(FrameSection::PipeClosed));
  for (FrameSection off :
       {FrameSection::KeyForwarding, FrameSection::Readiness, FrameSection::Pause, FrameSection::SnapshotCadence,
        FrameSection::SpeechAndPrompts, FrameSection::Packages, FrameSection::CarFollow})
    EXPECT_FALSE(s.ran(off)) << static_cast<int>(off);
  for (FrameSection on : {FrameSection::FrameCount, FrameSection::StaysInside, FrameSection::GameSpeech})
    EXPECT_TRUE(s.ran(on)) << static_cast<int>(on);
  bool upkeepRan = false;
  ASSERT_TRUE(runFramesUntil(*s.host, [&] {
    upkeepRan = upkeepRan || s.ran(FrameSection::CompanionUpkeep);
    return upkeepRan;
  }));

  const char* notice = "Corvane is still connecting... try again in a moment";
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return SimHost::now() - lost >= 7000; }));
  s.host->keyDown(114);
  s.host->keyUp(114);
  s.host->runFrames(3);
  EXPECT_EQ(s.host->logCount(notice), 0u) << "7 s after the loss the key waits for the program";
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return SimHost::now() - lost >= 8000; }));
  s.frame();
  EXPECT_EQ(s.host->logCount(notice), 1u) << "at 8 s the waiting press gets the notice";
}

TEST(FrameDriver, AFrozenTimerMakesSlowModeOnItsThirdUnchangedFrameAndTheCountStopsAtOneHundred) {
  Session s;
  s.untilReady();
  auto& world = s.host->world();
  world.frozenTimer = 777;
  world.timerFrozen = true;
  struct Step {
    std::int32_t pauseCount;
    bool slow;
  };
  for (Step step : {Step{0, false}, Step{1, false}, Step{2, false}, Step{3, true}, Step{4, true}}) {
    std::uint32_t count = s.driver->frameCount;
    s.frame();
    EXPECT_EQ(s.driver->pauseCount, step.pauseCount);
    EXPECT_EQ(s.driver->slowMode, step.slow);
    EXPECT_EQ(s.driver->frameCount, count + 1);
    EXPECT_EQ(s.ran(FrameSection::FrameCount), !step.slow) << "a slow frame ends after the snapshot cadence";
    EXPECT_EQ(s.ran(FrameSection::HopIn), !step.slow);
    EXPECT_EQ(s.ran(FrameSection::GameSpeech), !step.slow);
    EXPECT_TRUE(s.ran(FrameSection::PairedAnimation) && s.ran(FrameSection::LipSync) &&
                s.ran(FrameSection::SnapshotCadence));
  }
  s.host->runFrames(150);
  EXPECT_EQ(s.driver->pauseCount, 100);
  world.timerFrozen = false;
  s.frame();
  EXPECT_EQ(s.driver->pauseCount, 0);
  EXPECT_FALSE(s.driver->slowMode) << "the first changed value ends slow mode in that frame";

  // The slow flag of the player holds slow mode by itself, tested at most every 200 ms.
  world.player.phoneOut = true;
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return s.driver->slowMode; }));
  EXPECT_TRUE(s.driver->slowFlag);
  EXPECT_EQ(s.driver->pauseCount, 0);
  world.player.phoneOut = false;
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return !s.driver->slowMode; }));
}

// A switched-off game timer leaves the count as it is, so the plug-in is not held in slow mode for the
// rest of the run.
TEST(FrameDriver, ASwitchedOffGameTimerKeepsTheGameNormal) {
  Session s;
  s.untilReady();
  s.server->send("NATOFF\t582c0998b0981713\nLOG\tswitched off\n");
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return s.host->logCount("switched off") == 1; }));
  s.host->runFrames(20);
  std::size_t timerCalls = s.host->callCount(0x582c0998b0981713ull);
  s.host->runFrames(20);
  EXPECT_EQ(s.host->callCount(0x582c0998b0981713ull), timerCalls) << "switched off, never called";
  EXPECT_LT(s.driver->pauseCount, 3);
  EXPECT_FALSE(s.driver->slowMode);
  std::size_t snaps = s.server->linesOfType("snap").size();
  std::uint64_t from = SimHost::now();
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return SimHost::now() - from >= 1000; }));
  EXPECT_GE(s.server->linesOfType("snap").size() - snaps, 3u) << "still four snapshots a second";
}

TEST(FrameDriver, SpeakingPositionsNameEachSpeakersMouthAndNeverShareAFrameWithASnapshot) {
  Session s;
  s.untilReady();
  auto& world = s.host->world();
  std::uint64_t from = SimHost::now();
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return SimHost::now() - from >= 1000; }));
  EXPECT_TRUE(s.server->linesOfType("spos").empty()) << "nobody speaks";

  const auto& ana = world.people[0];
  s.server->send("SPEAK\t" + idText(ana.id) + "\t1\nSPEAK\t" + std::string(32, 'e') + "\t1\n");
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return s.server->linesOfType("spos").size() >= 10; }));
  auto lines = s.server->linesOfType("spos");
  Json first = Json::parse(lines[0]);
  EXPECT_EQ(keysOf(first), (std::vector<std::string>{"t", "ms", "cam", "pl", "p"}));
  EXPECT_EQ(keysOf(first["cam"]), (std::vector<std::string>{"x", "y", "z", "rz", "rx"}));
  EXPECT_EQ(keysOf(first["pl"]), (std::vector<std::string>{"x", "y", "z"}));
  ASSERT_EQ(first["p"].size(), 1u) << "the speaker who is not there is left out";
  EXPECT_EQ(keysOf(first["p"][0]), (std::vector<std::string>{"id", "x", "y", "z"}));
  EXPECT_EQ(first["p"][0]["id"], idText(ana.id));
  EXPECT_DOUBLE_EQ(first["p"][0]["z"].get<double>(), 30.6);
  EXPECT_DOUBLE_EQ(first["pl"]["y"].get<double>(), 200.0);
  EXPECT_DOUBLE_EQ(first["cam"]["z"].get<double>(), 32.0);

  std::set<std::int64_t> snapTimes;
  for (const auto& snap : s.server->linesOfType("snap")) snapTimes.insert(Json::parse(snap)["ms"].get<std::int64_t>());
  std::int64_t previous = 0;
  for (const auto& line : lines) {
    std::int64_t ms = Json::parse(line)["ms"].get<std::int64_t>();
    EXPECT_FALSE(snapTimes.contains(ms)) << "a frame that builds a snapshot sends no positions";
    if (previous != 0) {
      EXPECT_GE(ms - previous, 40);
    }
    previous = ms;
  }
  // Once the speakers stop, the positions stop (a listed speaker who is gone keeps them coming, with
  // nobody in "p"); a snapshot sent later shows that every position sent
  // before it has arrived.
  s.server->send("SPEAK\t" + idText(ana.id) + "\t0\nSPEAK\t" + std::string(32, 'e') + "\t0\nLOG\tquiet\n");
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return s.host->logCount("quiet") == 1; }));
  auto afterTwoSnapshots = [&] {
    std::size_t snaps = s.server->linesOfType("snap").size();
    EXPECT_TRUE(runFramesUntil(*s.host, [&] { return s.server->linesOfType("snap").size() >= snaps + 2; }));
    return s.server->linesOfType("spos").size();
  };
  std::size_t sent = afterTwoSnapshots();
  EXPECT_EQ(afterTwoSnapshots(), sent);
}

TEST(FrameDriver, ASlowFrameIsReportedOnceInFiveSeconds) {
  Session s;
  s.untilReady();
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return s.driver->peopleCount == 3; }));
  // The loading test, asked in every frame, takes as long as the test wants.
  static std::uint64_t extra = 0;
  s.host->overrideNative(0x6f9a64f38e2b40a7ull, simhost::NativeOverride(simhost::NativeOverride::Kind::Run, 0, [] {
                           SimHost::advance(extra);
                           extra = 0;
                           return 0;
                         }));
  const char* report = "Corvane: slow frame 41 ms (pipe 0, snapshot 0, peds 3)";
  extra = 40;
  s.frame();
  EXPECT_EQ(s.host->logCount("Corvane: slow frame"), 0u) << "40 ms is not slow";
  extra = 41;
  s.frame();
  EXPECT_EQ(s.host->logCount(report), 1u);
  s.host->runFrames(100);
  extra = 60;
  s.frame();
  EXPECT_EQ(s.host->logCount("Corvane: slow frame"), 1u) << "not again within 5 s";
  std::uint64_t at = SimHost::now();
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return SimHost::now() - at > 5100; }));
  extra = 41;
  s.frame();
  EXPECT_EQ(s.host->logCount(report), 2u);
  s.host->clearOverride(0x6f9a64f38e2b40a7ull);
}

// For 8 s after the plug-in moved a person its health may not fall below its health at the move.
TEST(FrameDriver, AMovedPersonsHealthIsGuardedForEightSeconds) {
  Session s;
  s.untilReady();
  auto& world = s.host->world();
  auto& ana = world.people[0];
  auto& ben = world.people[1];
  s.server->send("INTOVEH\t" + idText(ana.id) + "\t" + idText(world.vehicles[0].id) + "\t0\nINTOVEH\t" +
                 idText(ben.id) + "\t" + idText(world.vehicles[0].id) + "\t1\n");
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return !ben.vehicle.isZero(); }));
  std::uint64_t moved = SimHost::now();
  ana.health = 120;
  s.frame();
  EXPECT_EQ(ana.health, 200);
  ana.health = 0;  // a health of 0 is not raised
  s.frame();
  EXPECT_EQ(ana.health, 0);
  ana.health = 150;
  s.frame();
  EXPECT_EQ(ana.health, 200);
  // Once dead, the guard is given up.
  ben.dead = true;
  s.frame();
  ben.dead = false;
  ben.health = 90;
  s.frame();
  EXPECT_EQ(ben.health, 90);
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return SimHost::now() - moved >= 8000; }));
  ana.health = 110;
  s.frame();
  EXPECT_EQ(ana.health, 110);
}

}  // namespace
}  // namespace corvane::test
