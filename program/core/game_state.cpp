/*
 * Derives the game's state from the snapshots that arrive over the link, and decides from it
 * whether AI calls may go out. publishSnapshot, markHello and markDisconnected write the shared
 * link record under the exclusive lock; the readers take it shared and compare its times with the
 * current clock. No state is stored: it is worked out on each question, so silence alone turns a
 * playing game into one that isn't running.
 */
#include "program/core/game_state.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "program/core/config.h"
#include "program/core/hook.h"
#include "program/core/log.h"
#include "program/core/startup.h"

namespace corvane {
namespace {

using std::chrono::milliseconds;

// The game lock; guards every field of LinkState.
std::shared_mutex gameLock;
struct LinkState {
  bool connected = false;
  std::optional<SystemTime> lastSnapshot;
  // When game time was last seen to move, as opposed to when a snapshot last came.
  std::optional<SystemTime> lastProgress;
  bool background = false;
  std::int64_t game = 0;
  std::int64_t hook = 0;
  SnapshotPtr current;
};
LinkState link;

std::atomic<int> audioHold{0};
Hook<int()> playerTurns;

// The caller holds the game lock. Snapshots still arriving while game time last moved 3 s ago give
// background or paused; no snapshot for more than 5 s gives not running, whatever else is set.
std::string_view stateOf(const LinkState& s, SystemTime now) {
  if (!s.connected || !s.lastSnapshot || now - *s.lastSnapshot > milliseconds(5000)) return kNotRunning;
  if (s.lastProgress && now - *s.lastProgress <= milliseconds(1500) && now - *s.lastSnapshot <= milliseconds(4000))
    return kPlaying;
  if (s.background) return kInBackground;
  return kPaused;
}

}  // namespace

LinkStatus linkStatus() {
  std::shared_lock lock(gameLock);
  LinkStatus s;
  s.connected = link.connected;
  s.anySnapshot = link.lastSnapshot.has_value();
  if (link.lastSnapshot)
    s.lastSnapshotMillis =
        std::chrono::duration_cast<milliseconds>(link.lastSnapshot->time_since_epoch()).count();
  return s;
}

namespace {
const bool registered = registerTask(TaskSlot::GameStateLogger, "gameStateLogger", runGameStateLogger);
}  // namespace

std::string_view gameState() {
  SystemTime now = clock().now();
  std::shared_lock lock(gameLock);
  return stateOf(link, now);
}

bool isConnected() {
  SystemTime now = clock().now();
  std::shared_lock lock(gameLock);
  return link.connected && link.lastSnapshot && now - *link.lastSnapshot < milliseconds(5000);
}

std::int64_t gameBuild() {
  std::shared_lock lock(gameLock);
  return link.game;
}

std::int64_t hookVersion() {
  std::shared_lock lock(gameLock);
  return link.hook;
}

SnapshotPtr currentWorld() {
  std::shared_lock lock(gameLock);
  return link.current;
}

// Holds are counted, so several may overlap; aiGate lets calls through until the last one is
// destroyed.
int dashboardAudioHold() { return audioHold.load(); }
DashboardHold::DashboardHold() { audioHold.fetch_add(1); }
DashboardHold::~DashboardHold() { audioHold.fetch_sub(1); }

// A test or a dashboard hold passes even with the AI switched off or the game stopped. Other calls
// need both the switch and a playing game. This can block its thread for up to two minutes, so it
// must not be called with the game lock held.
Result<void> aiGate(std::string_view who) {
  ConfigRef c = C();
  bool test = who == "test";
  if (!c->AIOn && !test && dashboardAudioHold() == 0)
    return fail("Corvane's AI is switched off (AI On, in the game's Corvane settings page or at the top of the dashboard)");
  if (test || dashboardAudioHold() > 0) return {};
  if (gameState() == kPlaying) return {};
  if (playerTurns() > 0) {
    // The player waits for an answer: hold the call until the game plays again, up to 120 s.
    SteadyTime deadline = clock().steadyNow() + std::chrono::seconds(120);
    while (clock().steadyNow() < deadline) {
      clock().sleepFor(milliseconds(250));
      if (gameState() == kPlaying || dashboardAudioHold() > 0) return {};
    }
  }
  return fail("the game isn't running (or is paused / in the background): AI calls are on hold");
}

void setPlayerTurnsSource(std::function<int()> source) { playerTurns.set(std::move(source)); }

// Needs a non-null snapshot and returns the one it replaces, or null for the first.
SnapshotPtr publishSnapshot(SnapshotPtr snapshot) {
  std::unique_lock lock(gameLock);
  SnapshotPtr previous = link.current;
  SystemTime received = snapshot->ReceivedAt;
  // An absent or negative game time can't show a standstill, so it counts as movement. Two
  // snapshots with GT 100 leave lastProgress alone, and after 1.5 s without change stateOf no
  // longer reports playing.
  bool moved = !snapshot->GT || *snapshot->GT < 0 || !previous || !previous->GT || *previous->GT != *snapshot->GT;
  if (moved || !link.lastProgress) link.lastProgress = received;
  link.background = snapshot->FG.has_value() && !*snapshot->FG;
  link.current = std::move(snapshot);
  link.lastSnapshot = received;
  link.connected = true;
  return previous;
}

// A hello alone doesn't make the game count as running; stateOf also needs a recent snapshot.
void markHello(std::int64_t game, std::int64_t hook) {
  std::unique_lock lock(gameLock);
  link.connected = true;
  link.game = game;
  link.hook = hook;
}

// The last snapshot stays, so currentWorld still returns it after the link drops.
void markDisconnected() {
  std::unique_lock lock(gameLock);
  link.connected = false;
}

void GameStateLog::tick() {
  std::string now(gameState());
  // The first tick has nothing to compare with and only records the state.
  if (previous_ && *previous_ != now) logf("game state: %s -> %s", *previous_, now);
  previous_ = now;
}

void runGameStateLogger(std::stop_token stop) {
  GameStateLog log;
  log.tick();
  while (clock().sleepFor(std::chrono::seconds(1), stop)) log.tick();
}

}  // namespace corvane
