/*
 * Builds events from two entries, stores the short-lived ones in a bounded ring and hands each one
 * to everybody who listens. emitEvent takes typed events described by schemas; addEventData takes
 * world events and first drops repeats by key. Both fill an Event, freeze its data, work out who
 * witnessed it, and end in dispatchEvent, which serves subscribers, the web log, the session log
 * and the registered receivers. The counter, the duplicate keys and the ring share one mutex,
 * while the gate for big events has its own.
 */
#include "program/events/bus.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/dialogue_port.h"
#include "program/events/points.h"
#include "program/events/schema.h"
#include "program/events/senses_port.h"
#include "program/events/web_port.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/sessionlog/doclog.h"
#include "program/templates/actors.h"
#include "program/templates/jinja_eval.h"

namespace corvane::events {
namespace {

using namespace std::chrono_literals;

// Used by emitEvent when neither the caller nor the schema gives a life.
constexpr Duration kDefaultLife = 300s;
// What the feed and the session log show of an event's text: a mod may post events of any length, and
// both would otherwise take each whole, the session log for as long as the program runs.
constexpr std::size_t kShownEventText = 300;
constexpr Duration kSweepEvery = 60s;
constexpr Duration kBigEventGap = 25s;
constexpr std::int64_t kDefaultTTLMinutes = 8;
// Far beyond any sensible setting, and small enough that the life in nanoseconds cannot overflow.
constexpr std::int64_t kMaxTTLMinutes = 1'000'000;

std::string hidden(const std::string& text, const std::string& actor) {
  return portOf<SensesPort>()->hidePlayerName(text, actor);
}

std::string nameOf(const std::string& id) { return id.empty() ? std::string() : npcs::npcName(id); }

// Tells whether the schema declares the key as its own, in which case emitEvent leaves that key of
// the data alone. Without a schema the answer is false.
bool ownsKey(const SchemaPtr& schema, std::string_view key) {
  return schema && std::find(schema->OwnBaseKeys.begin(), schema->OwnBaseKeys.end(), key) != schema->OwnBaseKeys.end();
}

}  // namespace

// --- the bus's state ---

std::int64_t EventBus::nextNumber() {
  // Shares its counter with admit, so numbers from the two entries never collide.
  std::lock_guard lock(mutex_);
  return ++counter_;
}

// Returns the new event's number, or 0 for a repeat within the window. The test and the numbering
// happen under one lock, so two tasks with the same key cannot both pass. An empty key is never a
// repeat.
std::int64_t EventBus::admit(const std::string& key, Duration window, SteadyTime now) {
  std::lock_guard lock(mutex_);
  if (!key.empty()) {
    // Old keys are cleared at most once per kSweepEvery, so most calls avoid a walk over the whole
    // map.
    if (now >= nextSweep_) {
      std::erase_if(accepted_, [&](const auto& entry) { return now - entry.second.at >= entry.second.window; });
      nextSweep_ = now + kSweepEvery;
    }
    auto [it, added] = accepted_.try_emplace(key, Accepted{now, window});
    if (!added) {
      // A refused repeat does not move the stored time, so a steady stream still gets through once
      // per window: with 10 s and calls at 0, 4, 8 and 12 s, those at 0 and 12 s are accepted.
      if (now - it->second.at < window) return 0;
      it->second.at = now;
      // The caller's window decides above; the longest one seen is kept so that the sweep does not
      // forget the key too early.
      it->second.window = std::max(it->second.window, window);
    }
  }
  return ++counter_;
}

void EventBus::append(Event event) {
  std::lock_guard lock(mutex_);
  ring_.push_back(std::move(event));
  while (ring_.size() > kRingEvents) ring_.pop_front();
}

std::vector<Event> EventBus::recent(std::string_view actor, int n, SystemTime now) const {
  std::vector<Event> out;
  // Also keeps a negative n away from the cast to an unsigned size below.
  if (n <= 0) return out;
  std::lock_guard lock(mutex_);
  // Walks from the newest entry back and stops at n, so expired and unrelated events do not count
  // towards n.
  for (auto it = ring_.rbegin(); it != ring_.rend() && out.size() < static_cast<std::size_t>(n); ++it) {
    const Event& e = *it;
    if (e.Expires.at() < now) continue;
    // Events of importance 4 and above concern everybody, and an empty actor sees all; otherwise
    // the actor must have taken part or been a witness.
    if (!actor.empty() && e.Importance < 4) {
      bool concerned = std::find(e.Actors.begin(), e.Actors.end(), actor) != e.Actors.end() ||
                       std::find(e.Witnesses->begin(), e.Witnesses->end(), actor) != e.Witnesses->end();
      if (!concerned) continue;
    }
    out.push_back(e);
  }
  return out;
}

std::vector<Event> EventBus::all() const {
  std::vector<Event> out;
  {
    std::lock_guard lock(mutex_);
    out.assign(ring_.begin(), ring_.end());
  }
  // An event gets its number and its ring place under separate locks, so two tasks can append out
  // of order. Sorting by number restores newest first, outside the lock.
  std::sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.ID > b.ID; });
  return out;
}

EventStream EventBus::subscribe() {
  auto queue = std::make_shared<EventQueue>(kSubscriberEvents);
  // The connection holds the queue weakly: a subscriber that went away costs nothing.
  std::weak_ptr<EventQueue> weak = queue;
  auto subscription = streams_.connect([weak](const EventRef& e) {
    if (auto q = weak.lock()) q->tryPush(e);
  });
  return EventStream(std::move(queue), std::move(subscription));
}

void EventBus::offer(const EventRef& event) const { streams_.emit(event); }

bool EventBus::passBigGate(SteadyTime now) {
  std::lock_guard lock(gateMutex_);
  // anyBig_ lets the first event through whatever the clock reads. A refused event leaves lastBig_
  // as it is, so refusals do not prolong the gap.
  if (anyBig_ && now - lastBig_ < kBigEventGap) return false;
  lastBig_ = now;
  anyBig_ = true;
  return true;
}

std::size_t EventBus::duplicateKeys() const {
  std::lock_guard lock(mutex_);
  return accepted_.size();
}

// --- the two entries ---

Event emitEvent(EventArgs args) {
  Json data = args.Data.is_object() ? std::move(args.Data) : Json::object();
  // Done before the text is copied into the event and its data, so both hold the version meant for
  // the target.
  if (args.Originator == "player" && !args.Target.empty()) args.Text = hidden(args.Text, args.Target);
  // Zero counts as not given.
  const int importance = args.Importance == 0 ? 2 : args.Importance;
  if (args.Source.empty()) args.Source = "builtin";
  SchemaPtr schema = getSchema(args.Type);
  Duration life = args.TTL;
  // The caller's life comes first, then the schema's default, then kDefaultLife.
  if (life == Duration::zero() && schema && schema->DefaultTTLMs > 0)
    life = std::chrono::milliseconds(schema->DefaultTTLMs);
  if (life == Duration::zero()) life = kDefaultLife;
  // The ids overwrite whatever the data held, but names supplied by the caller are kept.
  data["originator"] = args.Originator;
  data["target"] = args.Target;
  if (!data.contains("originator_name")) data["originator_name"] = nameOf(args.Originator);
  if (!data.contains("target_name")) data["target_name"] = nameOf(args.Target);

  Event e;
  e.ID = part<EventBus>().nextNumber();
  SystemTime now = clock().now();
  e.Time = now;
  e.Expires = now + life;
  // Copied here because the next line moves the type away.
  e.Kind = args.Type;
  e.Type = std::move(args.Type);
  e.Originator = std::move(args.Originator);
  e.Target = std::move(args.Target);
  e.Importance = importance;
  e.ShortLived = args.ShortLived;
  e.Source = std::move(args.Source);
  if (!args.Text.empty()) {
    e.Text = std::move(args.Text);
  } else {
    // The compact format sees the record as it stands: no text yet, the data with the names.
    e.Data = Frozen<Json>(data);
    e.Text = formatEvent("compact", e);
  }
  if (!ownsKey(schema, "text")) data["text"] = e.Text;
  if (!ownsKey(schema, "importance")) data["importance"] = e.Importance;
  e.Data = Frozen<Json>(std::move(data));

  auto world = currentWorld();
  if (world) {
    // Any id the resolver knows (store key, UUID, entity id) places the event; else the player does.
    const templates::Position at =
        templates::posOf(e.Originator)
            .value_or(templates::Position{world->PlayerState.X, world->PlayerState.Y, world->PlayerState.Z});
    e.X = at.X;
    e.Y = at.Y;
    e.Z = at.Z;
    // The reach grows with importance: the default of 2 gives 25 + 24 = 49. Events that are not
    // short-lived get no witnesses.
    if (e.ShortLived) e.Witnesses = Frozen(witnessesOf(*world, e.X, e.Y, e.Z, 25.0 + 12.0 * e.Importance));
  }
  if (!e.Originator.empty()) e.Actors.push_back(e.Originator);
  if (!e.Target.empty()) e.Actors.push_back(e.Target);

  // Other events skip the ring and the feed, so recentEvents and allEvents do not show them, but
  // they are still dispatched.
  if (e.ShortLived) {
    part<EventBus>().append(e);
    publish("event", "", truncate(e.Text, kShownEventText),
            Json{{"kind", e.Type}, {"importance", e.Importance}, {"source", e.Source}});
  }
  dispatchEvent(e);
  return e;
}

void addEventData(WorldEvent w) {
  if (w.Actors.size() >= 2 && w.Actors[0] == "player") w.Text = hidden(w.Text, w.Actors[1]);
  const std::int64_t minutes = C()->EventTtlMinutes;
  // Asked before names and witnesses are looked up, so a repeat costs little and leaves no trace.
  std::int64_t number = part<EventBus>().admit(w.Key, w.Window, clock().steadyNow());
  if (number == 0) return;

  const std::int64_t baseMinutes = minutes > 0 ? std::min(minutes, kMaxTTLMinutes) : kDefaultTTLMinutes;
  const Duration base = std::chrono::minutes(baseMinutes);
  // Importance 2 gives exactly the base life. With the default 8 minutes, importance 0 lives 2 min
  // 40 s and importance 5 lives 16 min.
  const Duration life = base * (w.Importance + 1) / 3;
  // Gunfire carries 150 whatever its importance; another event of importance 5 reaches 85.
  const double radius = w.Kind == "gunfire" ? 150.0 : 25.0 + 12.0 * w.Importance;

  Event e;
  e.ID = number;
  SystemTime now = clock().now();
  e.Time = now;
  e.Expires = now + life;
  e.Kind = w.Kind;
  e.Type = kindToType(w.Kind);
  e.Text = w.Text;
  e.Importance = w.Importance;
  e.X = w.X;
  e.Y = w.Y;
  e.Z = w.Z;
  e.Narrate = w.Narrate;
  // Both ids are copied before the list is moved into the event below.
  if (!w.Actors.empty()) e.Originator = w.Actors[0];
  if (w.Actors.size() >= 2) e.Target = w.Actors[1];
  e.Actors = std::move(w.Actors);
  e.ShortLived = true;
  e.Source = "builtin";

  Json data = Json::object();
  data["text"] = e.Text;
  data["importance"] = e.Importance;
  data["originator"] = e.Originator;
  data["target"] = e.Target;
  data["originator_name"] = nameOf(e.Originator);
  data["target_name"] = nameOf(e.Target);
  // Written last, so an extra field replaces a standard one of the same name in the data, while
  // the event's own members keep their values.
  if (w.Extra.is_object())
    for (auto it = w.Extra.begin(); it != w.Extra.end(); ++it) data[it.key()] = std::move(it.value());
  e.Data = Frozen<Json>(std::move(data));
  // Uses the snapshot that came with the event, not the current one; without it the event has no
  // witnesses, and so leaves no memories.
  if (w.World) e.Witnesses = Frozen(witnessesOf(*w.World, e.X, e.Y, e.Z, radius));

  // Stored before it is dispatched, so a receiver that reads the recent events can find this one.
  part<EventBus>().append(e);
  if (e.Importance >= 3)
    for (const auto& id : *e.Witnesses) npcs::addMemory(id, "witnessed: " + e.Text);
  publish("event", "", truncate(e.Text, kShownEventText),
          Json{{"kind", e.Kind}, {"importance", e.Importance}, {"witnesses", e.Witnesses->size()}});
  dispatchEvent(e);
  if (e.Narrate) runInLane(Lane::ModelWork, "onBigEvent", [e](std::stop_token) { onBigEvent(e); });
}

void dispatchEvent(const Event& event) {
  // One shared copy serves the subscribers and the lane tasks, which may run after the caller's
  // event is gone.
  auto shared = std::make_shared<const Event>(event);
  part<EventBus>().offer(shared);
  portOf<WebPort>()->logBus(event);
  // Keys in byte order, as the session log has always shown them.
  Json line = Json::object();
  line["originator"] = event.Originator;
  line["source"] = event.Source;
  line["target"] = event.Target;
  line["text"] = truncate(event.Text, kShownEventText);
  line["type"] = event.Type;
  docWrite("event", dumpJson(line));
  // The receivers that keep data run as one piece per event, so they see events in the order they were
  // dispatched and a burst costs one queue place per event.
  std::vector<ReceiverFn> records;
  for (auto& receiver : eventPoints().receivers.entries()) {
    if (laneOf(receiver.key) == Lane::Records) {
      records.push_back(std::move(receiver.run));
      continue;
    }
    runInLane(laneOf(receiver.key), receiver.name,
              [run = std::move(receiver.run), shared](std::stop_token) { run(*shared); });
  }
  if (records.empty()) return;
  keepInLane(Lane::Records, "eventRecords", [records = std::move(records), shared](std::stop_token) {
    for (const auto& run : records) {
      // One receiver failing leaves the others their event.
      try {
        run(*shared);
      } catch (const std::exception& e) {
        logf("event record: {}", e.what());
      }
    }
  });
}

void onBigEvent(const Event& event) {
  auto config = C();
  // The gate is taken even when both are off, so switching one on later does not release a burst.
  if (!part<EventBus>().passBigGate(clock().steadyNow())) return;
  if (config->Narration) portOf<DialoguePort>()->narrate(event);
  if (config->WitnessReactions) portOf<DialoguePort>()->witnessReaction(event);
}

// --- readers ---

EventStream subscribeEvents() { return part<EventBus>().subscribe(); }

std::vector<Event> recentEvents(std::string_view actor, int n) {
  return part<EventBus>().recent(actor, n, clock().now());
}

std::vector<Event> allEvents() { return part<EventBus>().all(); }

// Falls back to the event's own text when the schema or template is missing, the rendering fails
// or the result is blank. When emitEvent calls it that text is still empty, so the event may end
// up without any.
std::string formatEvent(std::string_view format, const Event& event) {
  SchemaPtr schema = getSchema(event.Type);
  if (!schema) return event.Text;
  auto text = schema->FormatTemplates.find(std::string(format));
  auto parsed = schema->Parsed.find(format);
  if (text == schema->FormatTemplates.end() || text->second.empty() || parsed == schema->Parsed.end())
    return event.Text;
  auto rendered = templates::Render(*parsed->second, publicMap(event));
  if (!rendered.ok()) return event.Text;
  auto trimmed = trimSpace(rendered.text);
  return trimmed.empty() ? event.Text : std::string(trimmed);
}

}  // namespace corvane::events
