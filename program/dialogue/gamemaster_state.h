#pragma once
// The Game Master's shared state (a part of the program), for its timing and its scenes.
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "program/base/clock.h"

namespace corvane::dialogue {

// A scene asked for on a topic between two people.
struct gmTopicRequest {
  std::string topic, a, b;
};

// One pair's earlier scene lines ("A: ..." or "B: ..."), the last 16 after each scene.
struct gmPairLines {
  std::vector<std::string> lines;
  SteadyTime used{};
};

inline constexpr std::size_t kPairHistoryLines = 16;
// Pairs whose history is kept at most, and how long one unused is kept: a long session meets many pairs
// and a pair met again after that long has little to pick up.
inline constexpr std::size_t kPairHistories = 256;
inline constexpr auto kPairHistoryKept = std::chrono::hours(2);

struct GameMasterState {
  std::mutex requestMutex;  // guards request
  std::optional<gmTopicRequest> request;

  std::mutex wakeMutex;  // guards wake: the wake signal's one slot
  std::condition_variable_any wakeCv;
  bool wake = false;

  // Touched by the scene runner only (scenes run in the turn runner, one at a time); the mutex keeps a
  // reader of the dashboard or a test safe.
  std::mutex historyMutex;                     // guards history
  std::map<std::string, gmPairLines> history;  // A's id + B's id -> lines
};
GameMasterState& gameMasterState();

}  // namespace corvane::dialogue
