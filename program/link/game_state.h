#pragma once
// Game state, the link flags and the gate for AI work. The game lock (a reader-writer lock) guards the
// connected flag, the snapshot times, the background flag, the game build and hook version, and the
// current snapshot; it is written only by the line consumer and the pipe task, for a few assignments.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/error.h"
#include "program/link/snapshot.h"

namespace corvane {

inline constexpr std::string_view kNotRunning = "not running";
inline constexpr std::string_view kPlaying = "playing";
inline constexpr std::string_view kInBackground = "in the background";
inline constexpr std::string_view kPaused = "paused";

// One of "not running", "playing", "in the background", "paused". Any task.
std::string_view gameState();
// The plug-in is connected and the last snapshot is under 5 s old. Any task.
bool isConnected();

// The game build and script-hook version of the last hello (0 before one).
std::int64_t gameBuild();
std::int64_t hookVersion();

// Nothing when a model call may run now, else the refusal. who "test" always passes. May wait up to
// 120 s while a player turn runs (ended early, with the error kStopped, when stop is requested): never
// call it on the line consumer or while holding a lock.
Result<void> aiGate(std::string_view who, std::stop_token stop = {});

// The error of a wait that ended because the program (or the caller) stops.
inline constexpr std::string_view kStopped = "stopped: Corvane is shutting down";

// The dashboard audio hold: user-started work in progress. While above 0, AI calls pass the gate and
// queued speech may play although the game is not playing.
int dashboardAudioHold();
struct GameState;
// Raises the hold for its lifetime.
class DashboardHold {
 public:
  DashboardHold();
  ~DashboardHold();
  DashboardHold(const DashboardHold&) = delete;
  DashboardHold& operator=(const DashboardHold&) = delete;

 private:
  GameState* state_;
};

// Runs work (returning Result<void> or Result<std::string>) with the dashboard hold raised; the hold is
// lowered however work ends.
template <class Work>
auto manually(Work&& work) -> std::invoke_result_t<Work> {
  DashboardHold hold;
  return std::forward<Work>(work)();
}

// Link-state changes, for the game link itself.
// Publishes a parsed snapshot (step 5 of snapshot handling) and returns the previous one.
SnapshotPtr publishSnapshot(SnapshotPtr snapshot);
// A hello arrived: connected, with the game build and hook version. This, the client's going and each
// snapshot are also written down in linkSeen() for the entry's wait on a game it cannot watch.
void markHello(std::int64_t game, std::int64_t hook);
// The client has gone.
void markDisconnected();

// The game-state logger: each tick computes gameState and logs "game state: %s -> %s" when it differs
// from the previous tick's; the first value is only remembered.
class GameStateLog {
 public:
  void tick();

 private:
  std::optional<std::string> previous_;
};
// The logger task: a tick every second.
void runGameStateLogger(std::stop_token stop);

}  // namespace corvane
