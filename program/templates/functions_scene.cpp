// The catalogue's categories "Scene", "Memory" and "Mood": who is around, the happenings of the event
// ring that are still current, what was said nearby, the screen's description, recalled memories and
// the mood words.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/config/config.h"
#include "program/templates/catalogue.h"
#include "program/templates/web_port.h"
#include "program/templates/events_port.h"
#include "program/templates/memory_port.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/unicode_case.h"

namespace corvane::templates {

namespace {

// A recall may widen its query with a model call. A render waits this long for it and then goes on
// without the memories (the recall itself finishes in the background).
constexpr Duration kRecallWait = std::chrono::seconds(2);

// An absent radius and an explicit none both take the configured hearing radius. A given 0 is kept
// as 0.
double radiusOr(const List& a, std::size_t i) {
  const Value& radius = argOr(a, i);
  return radius.isNone() ? C()->HearingRadius : jFloat(radius);
}

// An integer argument, or fallback when it is absent or none.
std::int64_t countOr(const List& a, std::size_t i, std::int64_t fallback) {
  // The test for none comes first because argInt reads an absent argument as 0, which could not be
  // told from a 0 the template asked for.
  return argOr(a, i).isNone() ? fallback : argInt(a, i);
}

Value nearbyCount(const List& a) {
  std::int64_t count = 0;
  // The list for an NPC can include the player, who is left out here: the player and two others
  // nearby count as 2.
  for (const Value& entry : nearbyList(argActor(a, 0), radiusOr(a, 1)))
    if (jString(jGet(entry, "UUID")) != "player") ++count;
  return Value::integer(count);
}

List events(std::string_view id, std::int64_t n) {
  // Zero and negative counts end here, before the port is asked.
  if (n <= 0) return {};
  // The limit is applied in 64 bits, before the cast, because a template may pass a number that
  // does not fit an int.
  return portOf<EventsPort>()->recentEvents(id, static_cast<int>(std::min<std::int64_t>(n, 1 << 20)));
}

Value eventsOfType(const List& a) {
  std::string type = argStr(a, 0);
  List out;
  // The type filter runs after the newest 100 events were taken, so a match older than those is
  // not found. An event matches by its "type" or its "kind", and the newest-first order is kept.
  for (Value& e : events("", 100))
    if (jString(jGet(e, "type")) == type || jString(jGet(e, "kind")) == type) out.push_back(std::move(e));
  return Value::list(std::move(out));
}

Value recentDialogue(const List& a) {
  // Ten lines unless told otherwise; a negative maximum becomes 0.
  std::int64_t max = std::clamp<std::int64_t>(countOr(a, 1, 10), 0, 1 << 20);
  return Value::string(portOf<DialoguePort>()->heardBy(argActor(a, 0), static_cast<int>(max)));
}

// The recall on a worker of the pool, waited for at most kRecallWait on the injected clock.
List recallWithin(std::string id, std::string query, int max) {
  auto& memory = portOf<MemoryPort>();
  if (!memory.isSet() || max <= 0) return {};
  // Nothing to recall means no worker is used and the render does not wait.
  if (memory->memoryCount(id) == 0) return {};
  // Shared by the render and the worker. Either may finish first: after a time-out the worker
  // still writes here, so the state must not live on the render's stack.
  struct Pending {
    std::mutex mutex;  // guards done and found
    std::condition_variable_any finished;
    bool done = false;
    List found;
  };
  auto pending = std::make_shared<Pending>();
  bool queued = runInBackground("recallMemories", [pending, id, query, max](std::stop_token) {
    // The slow recall runs without the lock; only the hand-over below takes it. Otherwise the
    // render could not get the mutex back when its wait runs out.
    List found = portOf<MemoryPort>()->recall(id, query, max);
    {
      std::lock_guard lock(pending->mutex);
      pending->found = std::move(found);
      pending->done = true;
    }
    pending->finished.notify_all();
  });
  // Without a queued task nobody would set done, and the render would wait the full two seconds
  // for nothing.
  if (!queued) return {};
  std::unique_lock lock(pending->mutex);
  // The condition is done and not the notification alone, so a recall that ends before the wait
  // begins is not missed.
  if (!clock().waitFor(lock, pending->finished, kRecallWait, {}, [&] { return pending->done; })) {
    logf("memories of {} not recalled in time for a prompt", id);
    return {};
  }
  // Moved out while the lock is held; done was set after found, so the list is complete.
  return std::move(pending->found);
}

Value relevantMemories(const List& a) {
  // Five memories by default. A maximum of 0 or less gives an empty list, and an absent query is
  // passed on as empty text.
  std::int64_t max = std::clamp<std::int64_t>(countOr(a, 2, 5), 0, 1 << 20);
  return Value::list(recallWithin(argActor(a, 0), argStr(a, 1), static_cast<int>(max)));
}

Value moods(const List&) {
  static constexpr std::string_view kMoods[] = {
      "neutral",   "happy",     "cheerful",    "relaxed",    "bored",     "tired",   "curious", "flirty",
      "amused",    "proud",     "annoyed",     "angry",      "furious",   "anxious", "nervous", "scared",
      "terrified", "sad",       "depressed",   "suspicious", "disgusted", "drunk",   "high",    "stressed",
      "excited",   "confident", "embarrassed", "jealous",    "grateful",  "hostile"};
  // Adding or removing a mood stops the build until this number is changed too.
  static_assert(std::size(kMoods) == 30);
  List out;
  for (std::string_view mood : kMoods) out.push_back(Value::string(std::string(mood)));
  return Value::list(std::move(out));
}

Value moodDescription(const List& a) {
  // Lower case comes first, so "Neutral" is recognised as well. Words outside the mood list are
  // accepted: "Grumpy" gives "feeling grumpy".
  std::string mood = mapRunes(argStr(a, 0), lowerRune);
  if (mood.empty() || mood == "neutral") return Value::string("calm and even");
  return Value::string("feeling " + mood);
}

}  // namespace

void registerSceneFunctions() {
  constexpr std::string_view S = "Scene";
  deco(S, "get_nearby_npc_list", "actor, radius?", "list",
       never([](const List& a) { return Value::list(nearbyList(argActor(a, 0), radiusOr(a, 1))); }),
       "People near the actor, closest first: [{UUID, name, distance}] (includes the player for NPCs).",
       "{% for p in get_nearby_npc_list(npc.UUID) %}{{ p.name }} {% endfor %}");
  deco(S, "nearby_npc_count", "actor, radius?", "number", never(nearbyCount),
       "How many other people are near the actor.");
  // The empty id asks for events of no particular person.
  deco(S, "get_active_short_lived_events", "", "list", never([](const List&) { return Value::list(events("", 50)); }),
       "All unexpired short-lived events.");
  deco(S, "get_short_lived_events_by_type", "type", "list", never(eventsOfType), "Unexpired events of one type.");
  deco(S, "get_short_lived_events_by_entity", "actor", "list",
       never([](const List& a) { return Value::list(events(argActor(a, 0), 50)); }),
       "Unexpired events the actor took part in or witnessed.");
  // Counts by fetching the events, so the answer does not go above 300.
  deco(S, "get_short_lived_events_count", "", "number",
       never([](const List&) { return Value::integer(static_cast<std::int64_t>(events("", 300).size())); }),
       "How many short-lived events are active.");
  deco(S, "get_recent_events", "actor, max?", "list",
       never([](const List& a) { return Value::list(events(argActor(a, 0), countOr(a, 1, 8))); }),
       "Recent events the actor saw, newest first.");
  deco(S, "get_recent_dialogue", "actor, max?", "string", never(recentDialogue),
       "What the actor heard said around them recently (AI and vanilla lines).");
  // The port is looked up at each call and not at registration.
  deco(S, "get_scene_description", "", "string",
       never([](const List&) { return Value::string(portOf<WebPort>()->sceneDescription()); }),
       "The latest Ruruzuvad description of the screen.");
}

void registerMemoryFunctions() {
  constexpr std::string_view M = "Memory";
  deco(M, "get_relevant_memories", "actor, query?, max?", "list", never(relevantMemories),
       "Memories recalled for the actor (semantic + time + actor + emotion + location + keyword scoring).",
       "{% for m in get_relevant_memories(npc.UUID, \"the player\", 5) %}- {{ m.content }}{% endfor %}");
  deco(M, "get_memory_count", "actor", "number",
       never([](const List& a) { return Value::integer(portOf<MemoryPort>()->memoryCount(argActor(a, 0))); }),
       "How many memories the actor has.");
}

void registerMoodFunctions() {
  constexpr std::string_view M = "Mood";
  deco(M, "moodsList", "", "list", never(moods), "Moods NPCs can have.");
  deco(M, "mood_description", "mood", "string", never(moodDescription),
       "A one-line description of a mood for prompts.");
}

}  // namespace corvane::templates
