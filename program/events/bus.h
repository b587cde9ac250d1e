#pragma once
// The event bus: the two entries (emitEvent for typed events, addEventData for events the detectors
// find in the world), the ring of the newest 300 short-lived events, and the fan-out of every event to
// the subscriber queues, the dashboard's bus log, the session log and the per-event tasks.
//
// The event lock guards the running number, the ring and the duplicate table; it is held only for those
// and never while a name is looked up, the configuration is read, a template renders or a receiver runs.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "program/base/bounded_queue.h"
#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/base/signal.h"
#include "program/events/event.h"
#include "program/link/snapshot.h"

namespace corvane::events {

inline constexpr std::size_t kRingEvents = 300;
inline constexpr std::size_t kSubscriberEvents = 256;

// What emitEvent is given. Importance 0 counts as 2; a zero life takes the schema's default, else 300 s.
struct EventArgs {
  std::string Type{};
  Json Data{};  // an object, or null for none; taken over and completed by the bus
  std::string Originator{};
  std::string Target{};
  std::string Text{};  // empty: the schema's "compact" format makes it
  int Importance = 0;
  Duration TTL{};
  bool ShortLived = false;
  std::string Source{};  // empty: "builtin"
};

// What a detector reports to addEventData.
struct WorldEvent {
  const Snapshot* World = nullptr;  // the snapshot the detector looked at (witnesses); may be absent
  std::string Kind{};               // the older kind word ("crash", "gunfire", "random-event")
  std::string Key{};                // duplicate key; empty: never dropped
  Duration Window{};                // a repeat of the key within this window is dropped
  int Importance = 0;
  std::string Text{};
  double X = 0, Y = 0, Z = 0;
  std::vector<std::string> Actors{};  // originator, then target
  bool Narrate = false;               // a big event: narration and a witness's reaction
  Json Extra{};                       // data entries, over the base ones
};

// A dispatched event as receivers get it: one immutable record that every subscriber and task shares.
using EventRef = std::shared_ptr<const Event>;

// The queue of one subscriber: a bounded queue the bus offers every event to without waiting. A full
// queue misses the event, for good.
using EventQueue = BoundedQueue<EventRef>;

// A subscription to the bus: the queue to read and the connection that fills it. Ending it (end() or
// destruction) stops new events; what is queued can still be read. Move-only.
class EventStream {
 public:
  EventStream(std::shared_ptr<EventQueue> queue, Subscription subscription)
      : queue_(std::move(queue)), subscription_(std::move(subscription)) {}
  EventQueue* operator->() const { return queue_.get(); }
  EventQueue& queue() const { return *queue_; }
  void end() { subscription_.reset(); }

 private:
  std::shared_ptr<EventQueue> queue_;
  Subscription subscription_;
};

// The bus's state (a part of the program).
class EventBus {
 public:
  // Takes the next running number (the first event is 1).
  std::int64_t nextNumber();
  // The duplicate check with the next number: 0 when key (not empty) was accepted less than window ago,
  // else the key is recorded and the number taken. Entries whose window has passed are swept now and
  // then, so the table does not grow for the whole run.
  std::int64_t admit(const std::string& key, Duration window, SteadyTime now);
  void append(Event event);
  std::vector<Event> recent(std::string_view actor, int n, SystemTime now) const;
  std::vector<Event> all() const;
  EventStream subscribe();
  void offer(const EventRef& event) const;
  // The big-event gate: true (and the gate closed for 25 s) when the last big event is 25 s old or more.
  bool passBigGate(SteadyTime now);
  std::size_t duplicateKeys() const;

 private:
  struct Accepted {
    SteadyTime at;
    Duration window;
  };
  mutable std::mutex mutex_;  // the event lock: guards counter_, ring_, accepted_ and nextSweep_
  std::int64_t counter_ = 0;
  std::deque<Event> ring_;  // oldest first
  std::unordered_map<std::string, Accepted> accepted_;
  SteadyTime nextSweep_{};
  Signal<EventRef> streams_;  // each subscriber's queue
  std::mutex gateMutex_;      // guards lastBig_ and anyBig_
  SteadyTime lastBig_{};
  bool anyBig_ = false;
};

// Makes a typed event, keeps it in the ring when short-lived (and shows it in the feed), and dispatches
// it. Never fails; an unknown type is accepted. Any task.
Event emitEvent(EventArgs args);
// Makes an event of a detector: drops a repeat of its key within the window, gives it a life that grows
// with its importance, finds its witnesses in the detector's snapshot, lets witnesses of serious events
// remember it, keeps it in the ring, shows it in the feed, dispatches it and, when marked, hands it to
// the big-event task. Never fails. Any task.
void addEventData(WorldEvent event);
// Hands a finished event to every receiver: the subscriber queues, the bus log, the session log and the
// per-event tasks on their lanes (the receivers that keep data may make the caller wait for room, up to
// kRecordsWait). Called by the two entries only.
void dispatchEvent(const Event& event);
// Narration and a witness's reaction for a big event, at most one big event every 25 s. Runs on a task
// of its own (it may wait for the model).
void onBigEvent(const Event& event);

// A new subscriber queue (256 events) that receives every event dispatched from now on.
EventStream subscribeEvents();
// Up to n unexpired events of the ring, newest first; for a non-empty actor only those it took part in
// or witnessed, and every event of importance 4 or more.
std::vector<Event> recentEvents(std::string_view actor, int n);
// A copy of the whole ring, expired events too, highest number first.
std::vector<Event> allEvents();
// The event's text in a format of its type's schema; the event's own text when there is no such
// format or it renders blank or fails.
std::string formatEvent(std::string_view format, const Event& event);

}  // namespace corvane::events
