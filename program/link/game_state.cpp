/*
 * Works out from the arrival and game time of snapshots whether the game is playing, paused, in
 * the background or not running, and holds back AI calls by that answer. publishSnapshot,
 * markHello and markDisconnected write the shared link record under the exclusive lock. Readers
 * take the shared lock and judge ages against the clock at each call, so a state lapses without
 * any event. aiGate joins that state with the configuration, the dashboard hold and the player's
 * running turns.
 */
#include "program/link/game_state.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "program/config/config.h"
#include "program/link/dialogue_port.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/base/log.h"

namespace corvane {
namespace {

using std::chrono::milliseconds;

struct LinkState {
  bool connected = false;
  std::optional<SystemTime> lastSnapshot;
  // When game time was last seen to move; a snapshot repeating the previous game time leaves it
  // unchanged.
  std::optional<SystemTime> lastProgress;
  bool background = false;
  std::int64_t game = 0;
  std::int64_t hook = 0;
  SnapshotPtr current;
};

}  // namespace

// The game state of a program (a part).
struct GameState {
  std::shared_mutex gameLock;  // the game lock; guards every field of link
  LinkState link;
  std::atomic<int> audioHold{0};
};

namespace {

GameState& gameStateStore() { return part<GameState>(); }

// The order of the tests matters: a lost link outranks the rest, and the background flag counts
// only once progress is stale. With a snapshot 0.3 s old, progress 1.2 s old means playing; at 2 s
// the flag picks background or paused; a snapshot 6 s old means not running.
std::string_view stateOf(const LinkState& s, SystemTime now) {
  if (!s.connected || !s.lastSnapshot || now - *s.lastSnapshot > milliseconds(5000)) return kNotRunning;
  if (s.lastProgress && now - *s.lastProgress <= milliseconds(1500) && now - *s.lastSnapshot <= milliseconds(4000))
    return kPlaying;
  if (s.background) return kInBackground;
  return kPaused;
}

}  // namespace

std::string_view gameState() {
  SystemTime now = clock().now();
  auto& g = gameStateStore();
  std::shared_lock lock(g.gameLock);
  return stateOf(g.link, now);
}

bool isConnected() {
  SystemTime now = clock().now();
  auto& g = gameStateStore();
  std::shared_lock lock(g.gameLock);
  return g.link.connected && g.link.lastSnapshot && now - *g.link.lastSnapshot < milliseconds(5000);
}

std::int64_t gameBuild() {
  auto& g = gameStateStore();
  std::shared_lock lock(g.gameLock);
  return g.link.game;
}

std::int64_t hookVersion() {
  auto& g = gameStateStore();
  std::shared_lock lock(g.gameLock);
  return g.link.hook;
}

SnapshotPtr currentWorld() {
  auto& g = gameStateStore();
  std::shared_lock lock(g.gameLock);
  return g.link.current;
}

int dashboardAudioHold() { return gameStateStore().audioHold.load(); }
// The hold keeps the game state it raised, so that it lowers the same one however the program in
// force changes meanwhile.
DashboardHold::DashboardHold() : state_(&gameStateStore()) { state_->audioHold.fetch_add(1); }
DashboardHold::~DashboardHold() { state_->audioHold.fetch_sub(1); }

Result<void> aiGate(std::string_view who, std::stop_token stop) {
  ConfigRef c = C();
  bool test = who == "test";
  if (!c->AIOn && !test && dashboardAudioHold() == 0)
    return fail(
        "Corvane's AI is switched off (AI On, in the game's Corvane settings page or at the top of the dashboard)");
  if (test || dashboardAudioHold() > 0) return {};
  if (gameState() == kPlaying) return {};
  if (portOf<link::DialoguePort>()->playerTurns() > 0) {
    // The player waits for an answer: hold the call until the game plays again, up to 120 s.
    SteadyTime deadline = clock().steadyNow() + std::chrono::seconds(120);
    // Polls four times a second; a dashboard hold raised meanwhile also lets the call through. The
    // turn count isn't asked again, so a turn that ends doesn't shorten the wait.
    while (clock().steadyNow() < deadline) {
      if (!clock().sleepFor(milliseconds(250), stop)) return fail(std::string(kStopped));
      if (gameState() == kPlaying || dashboardAudioHold() > 0) return {};
    }
  }
  return fail("the game isn't running (or is paused / in the background): AI calls are on hold");
}

SnapshotPtr publishSnapshot(SnapshotPtr snapshot) {
  auto& g = gameStateStore();
  std::unique_lock lock(g.gameLock);
  LinkState& link = g.link;
  SnapshotPtr previous = link.current;
  SystemTime received = snapshot->ReceivedAt;
  // A missing or negative game time counts as movement, since it can't show that the game stands
  // still.
  bool moved = !snapshot->GT || *snapshot->GT < 0 || !previous || !previous->GT || *previous->GT != *snapshot->GT;
  if (moved || !link.lastProgress) link.lastProgress = received;
  // Without a foreground flag the game is taken to be in front.
  link.background = snapshot->FG.has_value() && !*snapshot->FG;
  link.current = std::move(snapshot);
  link.lastSnapshot = received;
  link.connected = true;
  LinkSeen& seen = linkSeen();
  seen.lastSnapshotMillis = std::chrono::duration_cast<milliseconds>(received.time_since_epoch()).count();
  seen.anySnapshot = true;
  seen.connected = true;
  return previous;
}

void markHello(std::int64_t game, std::int64_t hook) {
  auto& g = gameStateStore();
  std::unique_lock lock(g.gameLock);
  // This alone doesn't make gameState report a running game: that also needs a recent snapshot.
  g.link.connected = true;
  linkSeen().connected = true;
  g.link.game = game;
  g.link.hook = hook;
}

void markDisconnected() {
  auto& g = gameStateStore();
  std::unique_lock lock(g.gameLock);
  // The last snapshot and its times stay, so currentWorld still returns the old world after the
  // client has gone.
  g.link.connected = false;
  linkSeen().connected = false;
}

void GameStateLog::tick() {
  std::string now(gameState());
  if (previous_ && *previous_ != now) logf("game state: {} -> {}", *previous_, now);
  previous_ = now;
}

void runGameStateLogger(std::stop_token stop) {
  GameStateLog log;
  log.tick();
  while (clock().sleepFor(std::chrono::seconds(1), stop)) log.tick();
}

}  // namespace corvane
