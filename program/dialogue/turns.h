#pragma once
// The speech turn queue: every line a person says is produced inside a turn. A player's line runs at once
// in a task of its own and pre-empts the queued turn that runs; every other request waits in one
// priority queue and runs, one at a time, on the queue task, only while the utterance queue is nearly
// idle and no player turn runs. Requests expire, urgent requests with one key merge, queued reactions
// fold into one, and a rate limit keeps unprompted talk from flooding the scene.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"

namespace corvane::dialogue {

// Priorities, most urgent first (callers pass the numbers).
inline constexpr int kPlayer = 0;
inline constexpr int kDirected = 1;
inline constexpr int kUrgent = 2;
inline constexpr int kReaction = 3;
inline constexpr int kContinuation = 4;

// What the work of a running turn receives.
struct SpeechTurn {
  std::string Mode;                     // "player", "directed", "urgent", "reaction", "continuation"
  int Merged = 1;                       // how many requests this turn answers
  int Depth = 0;                        // 0 for a first line, +1 for each follow-up
  std::vector<std::string> AlsoEvents;  // texts folded into this turn, oldest first
  // Set when the turn has been pre-empted; never cleared. The work checks it before it speaks.
  std::atomic<bool> cancelled{false};

  bool isCancelled() const { return cancelled.load(); }
};

using TurnWork = std::function<void(const std::shared_ptr<SpeechTurn>& turn)>;

// The label of a priority ("P3-reaction" is made from it); "" outside 0-4.
std::string_view modeOf(int priority);

// Asks for a turn; returns at once. Priority 0 starts its own task; 1-4 queue, merge (2 with a key) or
// are dropped (4 deeper than max_chain_depth). A priority below 0 counts as 0 and one above 4 as 4.
// Any task.
void requestSpeak(int priority, std::string key, std::string text, int depth, TurnWork work);

// Makes the queue task look at the queue now (never waits). Any task.
void wakeTurns();

// One waiting request as the queue task takes it.
struct speakReq {
  int prio = 0;
  std::string key;
  std::string text;
  SteadyTime at{};
  std::chrono::nanoseconds ttl{0};  // 0: never expires
  int depth = 0;
  TurnWork run;
  std::vector<std::string> also;
  int merged = 1;
};

// The next request to run, or nothing (expired ones removed, reactions folded). The queue task only.
std::optional<speakReq> nextTurn();

// The queue task: every 250 ms or when woken, runs queued turns one after another while fewer than
// two utterances wait and no player turn runs. Returns when stop is requested.
void runTurns(std::stop_token stop);

// Empties the queue and cancels the running queued turn. Any task.
void purgeTurns();

// {"waiting": [{"priority", "text", "merged", "waiting_s"}, ...] or null, "preparing": "label: text"}.
Json turnsStatus();

// Player turns running now (for the AI gate and the queue task).
int playerTurnsRunning();

}  // namespace corvane::dialogue
