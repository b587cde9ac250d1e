#pragma once
// What people witness becomes memories: every dispatched event adds an observation to the open segment
// of each person who took part or was near enough; the memory task closes segments that went quiet,
// grew long or full, and summary workers have the model write one first-person memory of each.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/bounded_queue.h"
#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/events/event.h"

namespace corvane::memory {

inline constexpr std::size_t kSegmentQueue = 500;
// What an observation keeps of its event's text (characters).
inline constexpr std::size_t kObservationText = 500;
// The one deadline of the exit's summaries: the model's answers, then the plain-text writes of what it
// did not finish, all within the time a stop has (see kStopBudget).
inline constexpr std::chrono::milliseconds kExitSummaryWait{1500};
// How long a switch of save chain waits for the memories of the chain it leaves.
inline constexpr std::chrono::seconds kSwitchSummaryWait{20};

struct Observation {
  corvane::Time Time;
  std::string Text;
  std::string Type;
  std::vector<std::string> Actors;
  std::string Where;

  static constexpr auto jsonFields() {
    return std::tuple{field("time", &Observation::Time), field("text", &Observation::Text),
                      field("type", &Observation::Type), field("actors", &Observation::Actors),
                      field("where", &Observation::Where)};
  }
};

struct Segment {
  std::string Actor;
  std::string Name;
  std::vector<Observation> Obs;
};

// The segment machinery (a part). open, queued and the counters are guarded by the memory lock
// (memoryStore().mutex); the queue has its own.
struct Segments {
  std::map<std::string, std::vector<Observation>, std::less<>> open;
  std::int64_t queued = 0;
  std::int64_t generated = 0, skipped = 0, dropped = 0, failed = 0;
  BoundedQueue<Segment> queue{kSegmentQueue};
  std::stop_source exitStop;                  // stops the summaries' model calls once the exit's wait is over
  std::condition_variable_any queuedChanged;  // notified under the memory lock when queued goes down
};
Segments& segments();

void memoryObserve(const events::Event& event);
void closeSegments(bool force);
// The memory task: summary workers, a close every 10 s and a save every 5 minutes, until stop.
void runMemory(std::stop_token stop);

enum class Summary { Generated, Skipped, Failed };
// What happens to a segment whose model call failed: lost (counted failed); kept as plain text when the
// call was stopped (the program is ending); kept as plain text whatever the failure (the exit itself,
// when the game is gone and the AI gate refuses every call).
enum class Fallback { None, WhenStopped, Always };
// Writes the memory of one segment; the model call ends early when stop is requested.
Summary generateMemory(const std::string& actor, const std::string& name, const std::vector<Observation>& obs,
                       std::stop_token stop = {}, Fallback fallback = Fallback::None);

Json memoryStatus();

// Before a switch of save chain: the events already dispatched reach their segments and relations, every
// open segment closes, and the summary workers write the memories of the closed and queued ones, into
// the chain being left; waits at most wait for all that (what is left is logged).
void closeSegmentsForSwitch(Duration wait = kSwitchSummaryWait);

// The exit: closes every open segment and writes the memories of those and of the queued ones, with the
// model when it answers in the first three quarters of wait, else as plain text. The writing runs on the
// program's background pool, so no more calls run at once than the pool has workers; a segment the pool
// does not take (its queue full) or has not started by then is written as plain text on the calling
// thread. Returns once every segment is stored or wait has passed (what is left is logged). Called by the
// shutdown step, while the pool still runs.
void closeSegmentsAtExit(Duration wait = kExitSummaryWait);

}  // namespace corvane::memory
