/*
 * Takes speech requests from any task and runs their work on one of two roads. Priority 0 gets a
 * task on the player lines lane and is counted in playerTurns; the rest are stored under the turn
 * lock, wake the queue task, and are taken by nextTurn and run by runQueued. Either way the work
 * receives a SpeechTurn, and stopping a turn means setting its cancelled flag, which the work has
 * to check. The turn lock is not held while work runs, since work may itself ask for another turn.
 */
#include "program/dialogue/turns.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/points.h"
#include "program/link/game_state.h"
#include "program/speech/utterances.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 250ms;
constexpr std::size_t kStatusText = 80;

// The queue's state (a part of the program).
struct TurnQueue {
  std::mutex mutex;             // the turn lock: guards queue, recentStarts, runningPrio, runningText, runningTurn
  std::vector<speakReq> queue;  // arrival order until the next take sorts it
  std::deque<SteadyTime> recentStarts;  // starts of turns of priority 2-4, within the rate window
  int runningPrio = -1;                 // -1 while no queued turn runs
  std::string runningText;
  std::shared_ptr<SpeechTurn> runningTurn;

  // Atomic because runTurns and playerTurnsRunning read it without the turn lock.
  std::atomic<int> playerTurns{0};

  std::mutex wakeMutex;  // guards wakePending
  std::condition_variable_any wakeCv;
  bool wakePending = false;  // the wake signal's one slot
};
TurnQueue& turnQueue() { return part<TurnQueue>(); }

// Zero means no expiry: a directed request with the key "gm" waits until it is taken or purged,
// any other directed one for 15 s.
std::chrono::nanoseconds lifetimeOf(int prio, std::string_view key) {
  switch (prio) {
    case kDirected: return key == "gm" ? 0s : 15s;
    case kUrgent: return 10s;
    case kReaction: return 8s;
    default: return 6s;
  }
}

std::int64_t chainDepthLimit(const Config& c) { return c.MaxChainDepth < 1 ? 3 : c.MaxChainDepth; }
std::int64_t rateWindowSeconds(const Config& c) { return c.RecentSpeechWinS < 1 ? 60 : c.RecentSpeechWinS; }

std::shared_ptr<SpeechTurn> newTurn(int prio, int merged, int depth, std::vector<std::string> also) {
  auto turn = std::make_shared<SpeechTurn>();
  turn->Mode = std::string(modeOf(prio));
  turn->Merged = merged;
  turn->Depth = depth;
  turn->AlsoEvents = std::move(also);
  return turn;
}

void startPlayerTurn(int depth, TurnWork work) {
  auto& q = turnQueue();
  {
    std::lock_guard lock(q.mutex);
    if (q.runningTurn) q.runningTurn->cancelled = true;
  }
  // Counted before the task is handed over, so that the check in runTurns holds queued turns back
  // while the player's task still waits for its lane.
  q.playerTurns.fetch_add(1);
  bool started = runInLane(Lane::PlayerLines, "playerTurn", [&q, depth, work = std::move(work)](std::stop_token) {
    // The count goes down before the queue is woken, so that the woken queue task sees the turn over.
    struct Lower {
      TurnQueue& q;
      // A destructor, so the count also falls when an exception unwinds the work.
      ~Lower() {
        q.playerTurns.fetch_sub(1);
        wakeTurns();
      }
    } lower{q};
    work(newTurn(kPlayer, 1, depth, {}));
  });
  // A refused task never creates its Lower, so the count is taken back here; otherwise runTurns
  // would hold back queued turns for good.
  if (!started) {
    q.playerTurns.fetch_sub(1);
    logf("speech turn: the player's turn was refused, the player lines lane is full");
  }
}

// Publishes the turn under the lock so that a player's line, a more urgent request or a purge can
// cancel it, then releases the lock for the run itself.
void runQueued(speakReq request) {
  auto& q = turnQueue();
  auto turn = newTurn(request.prio, request.merged, request.depth, std::move(request.also));
  {
    std::lock_guard lock(q.mutex);
    q.runningPrio = request.prio;
    q.runningText = request.text;
    q.runningTurn = turn;
  }
  // Whatever the work throws stops here, so the running state below is cleared and the queue task
  // goes on.
  try {
    request.run(turn);
  } catch (const std::exception& e) {
    logf("speech turn: {}", e.what());
  } catch (...) {
    logf("speech turn: unknown failure");
  }
  std::lock_guard lock(q.mutex);
  q.runningPrio = -1;
  q.runningText.clear();
  q.runningTurn.reset();
}

}  // namespace

std::string_view modeOf(int priority) {
  switch (priority) {
    case kPlayer: return "player";
    case kDirected: return "directed";
    case kUrgent: return "urgent";
    case kReaction: return "reaction";
    case kContinuation: return "continuation";
    default: return "";
  }
}

void requestSpeak(int priority, std::string key, std::string text, int depth, TurnWork work) {
  int prio = std::clamp(priority, kPlayer, kContinuation);
  // With the default limit of 3, a continuation of depth 3 is still queued and one of depth 4 is
  // dropped.
  if (prio == kContinuation && chainDepthLimit(*C()) < depth) return;
  if (prio == kPlayer) {
    startPlayerTurn(depth, std::move(work));
    return;
  }
  auto& q = turnQueue();
  {
    std::lock_guard lock(q.mutex);
    // The waiting request keeps its own work and arrival time; the new one adds only its text, and
    // its work is dropped. Three requests with one key leave one entry with merged 3 and two texts
    // in also, and merging does not extend its 10 s.
    if (prio == kUrgent && !key.empty()) {
      for (auto& waiting : q.queue) {
        if (waiting.prio == kUrgent && waiting.key == key) {
          waiting.merged += 1;
          waiting.also.push_back(std::move(text));
          return;
        }
      }
    }
    speakReq request;
    request.prio = prio;
    // Read from the key before the next line moves the key away.
    request.ttl = lifetimeOf(prio, key);
    request.key = std::move(key);
    request.text = std::move(text);
    request.at = clock().steadyNow();
    request.depth = depth;
    request.run = std::move(work);
    q.queue.push_back(std::move(request));
    // A smaller number is more urgent; a request of equal priority waits for the running turn to
    // end.
    if (q.runningTurn && prio < q.runningPrio) q.runningTurn->cancelled = true;
  }
  wakeTurns();
}

void wakeTurns() {
  auto& q = turnQueue();
  {
    std::lock_guard lock(q.wakeMutex);
    q.wakePending = true;
  }
  q.wakeCv.notify_all();
}

std::optional<speakReq> nextTurn() {
  ConfigRef c = C();
  SnapshotPtr world = currentWorld();
  auto& q = turnQueue();
  std::lock_guard lock(q.mutex);
  SteadyTime now = clock().steadyNow();
  std::erase_if(q.queue, [&](const speakReq& r) { return r.ttl > 0s && now - r.at >= r.ttl; });
  if (q.queue.empty()) return std::nullopt;
  std::stable_sort(q.queue.begin(), q.queue.end(), [](const speakReq& a, const speakReq& b) {
    if (a.prio != b.prio) return a.prio < b.prio;
    return a.at < b.at;
  });
  const speakReq& candidate = q.queue.front();
  // The queue holds priorities 1 to 4 only, so while Conv is set nothing is taken. The requests
  // stay queued and go on ageing towards their expiry.
  if (world && world->PlayerState.Conv && candidate.prio > kPlayer) return std::nullopt;
  // Directed requests are neither limited nor counted. When the limit stops an urgent or later
  // candidate, everything behind it in the sorted queue is of the same or a lower urgency, so
  // looking further would not help. A MaxRecentSpeech of 0 or less switches the limit off.
  if (candidate.prio >= kUrgent) {
    auto window = std::chrono::seconds(rateWindowSeconds(*c));
    while (!q.recentStarts.empty() && now - q.recentStarts.front() >= window) q.recentStarts.pop_front();
    if (c->MaxRecentSpeech > 0 && static_cast<std::int64_t>(q.recentStarts.size()) >= c->MaxRecentSpeech)
      return std::nullopt;
  }
  speakReq taken = std::move(q.queue.front());
  q.queue.erase(q.queue.begin());
  // The newest reaction supplies the work and the older ones give it their texts. Reactions A, B
  // and C, each with merged 1, become C with also {A, B} and merged 3.
  if (taken.prio == kReaction) {
    std::vector<speakReq> reactions, rest;
    for (auto& r : q.queue) (r.prio == kReaction ? reactions : rest).push_back(std::move(r));
    q.queue = std::move(rest);
    if (!reactions.empty()) {
      speakReq last = std::move(reactions.back());
      reactions.pop_back();
      std::vector<std::string> folded;
      int merged = 0;
      folded.push_back(std::move(taken.text));
      merged += taken.merged;
      for (auto& r : reactions) {
        folded.push_back(std::move(r.text));
        merged += r.merged;
      }
      last.also.insert(last.also.end(), std::make_move_iterator(folded.begin()), std::make_move_iterator(folded.end()));
      last.merged += merged;
      taken = std::move(last);
    }
  }
  // A folded group counts as one start against the rate limit.
  if (taken.prio >= kUrgent) q.recentStarts.push_back(now);
  return taken;
}

void runTurns(std::stop_token stop) {
  auto& q = turnQueue();
  SteadyTime nextTick = clock().steadyNow() + kTick;
  while (!stop.stop_requested()) {
    {
      std::unique_lock lock(q.wakeMutex);
      // A wake that comes while a turn runs stays in wakePending, so this wait then ends at once.
      clock().waitFor(lock, q.wakeCv, nextTick - clock().steadyNow(), stop, [&q] { return q.wakePending; });
      q.wakePending = false;
    }
    if (stop.stop_requested()) return;
    // Missed ticks are skipped, not made up: with a tick due at 250 ms and the time now 900 ms,
    // the next is at 1000 ms.
    SteadyTime now = clock().steadyNow();
    while (nextTick <= now) nextTick += kTick;
    // Tested again before each turn, because the turn just run may have added utterances.
    while (!stop.stop_requested() && speech::speechWaiting() < 2 && q.playerTurns.load() == 0) {
      auto request = nextTurn();
      if (!request) break;
      runQueued(std::move(*request));
    }
  }
}

// Player turns go on, since runningTurn only ever holds a queued one.
void purgeTurns() {
  auto& q = turnQueue();
  std::lock_guard lock(q.mutex);
  q.queue.clear();
  if (q.runningTurn) q.runningTurn->cancelled = true;
}

Json turnsStatus() {
  auto& q = turnQueue();
  std::lock_guard lock(q.mutex);
  SteadyTime now = clock().steadyNow();
  // Stays null for an empty queue; the first push_back turns it into an array.
  Json waiting = nullptr;
  for (const auto& r : q.queue) {
    Json entry = Json::object();
    entry["priority"] = fmt::format("P{}-{}", r.prio, modeOf(r.prio));
    entry["text"] = truncate(r.text, kStatusText);
    entry["merged"] = r.merged;
    entry["waiting_s"] = std::chrono::duration_cast<std::chrono::seconds>(now - r.at).count();
    waiting.push_back(std::move(entry));
  }
  Json status = Json::object();
  status["waiting"] = std::move(waiting);
  status["preparing"] = q.runningPrio < 0
                            ? std::string()
                            : fmt::format("{}: {}", modeOf(q.runningPrio), truncate(q.runningText, kStatusText));
  return status;
}

int playerTurnsRunning() { return turnQueue().playerTurns.load(); }

}  // namespace corvane::dialogue
