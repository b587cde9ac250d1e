/*
 * Turns events into the forms other parts read: the full JSON record, the public view as JSON or
 * as a template map, the flat field map for trigger conditions, and prompt lines. The public views
 * first go through publicParts, which fixes the age and the names, and then putPublic, which feeds
 * a single key list to whatever container the caller fills. Two helpers read the snapshot instead,
 * to label a person and to pick witnesses.
 */
#include "program/events/event.h"

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "program/base/clock.h"
#include "program/base/text.h"
#include "program/npcs/npcstore.h"

namespace corvane::events {
namespace {

// "2027-01-15T08:30:05Z": the public view shows times to the second.
std::string secondsText(const Time& t) {
  if (t.isZero()) return formatTime(t);
  // Floor cuts the fraction and never moves the time forward: 08:30:05.900 is shown as 08:30:05.
  return formatTime(Time(std::chrono::floor<std::chrono::seconds>(t.at())));
}

std::string nameOf(const std::string& id) { return id.empty() ? std::string() : npcs::npcName(id); }

// The public view, key by key, into either a JSON object or a template map.
template <class Put>
void putPublic(const PublicParts& parts, Put&& put) {
  const Event& e = parts.event;
  put("id", e.ID);
  put("type", e.Type);
  put("kind", e.Kind);
  put("text", e.Text);
  put("importance", e.Importance);
  put("time", secondsText(e.Time));
  put("ago", parts.ago);
  put("originator", e.Originator);
  put("target", e.Target);
  put("originator_name", parts.originatorName);
  put("target_name", parts.targetName);
  static const Json kNoData = Json::object();
  // A null or other non-object value is shown as {}, so "data" is an object in every public view.
  put("data", e.Data->is_object() ? *e.Data : kNoData);
  put("expires", secondsText(e.Expires));
  put("short_lived", e.ShortLived);
  // Only the number of witnesses goes out, not their ids.
  put("witnesses", static_cast<std::int64_t>(e.Witnesses->size()));
  put("source", e.Source);
}

}  // namespace

Json eventJson(const Event& event) {
  Json j = toJson(event);
  // jsonFields writes these two without Omit, so they are taken out again here when they hold
  // nothing.
  if (event.Witnesses->empty()) j.erase("witnesses");
  if (!event.Data->is_object() || event.Data->empty()) j.erase("data");
  return j;
}

Json publicJson(const Event& event) { return publicJson(publicParts(event)); }

// The Event inside is a copy that still shares its data map and witness list, so this stays cheap
// and outlives the caller's event.
PublicParts publicParts(const Event& event) {
  return {event, ago(event.Time), nameOf(event.Originator), nameOf(event.Target)};
}

Json publicJson(const PublicParts& parts) {
  Json j = Json::object();
  putPublic(parts, [&](const char* key, const auto& value) { j[key] = value; });
  return j;
}

templates::Map publicMap(const Event& event) {
  templates::Map m;
  putPublic(publicParts(event), [&](const char* key, const auto& value) { m.emplace(key, templates::jValue(value)); });
  return m;
}

templates::List eventMaps(const std::vector<Event>& events) {
  templates::List out;
  out.reserve(events.size());
  for (const Event& e : events) out.push_back(templates::Value::map(publicMap(e)));
  return out;
}

templates::Map eventFields(const Event& event) {
  templates::Map m;
  putPublic(publicParts(event), [&](const char* key, const auto& value) {
    if (std::string_view(key) != "data") m.emplace(key, templates::jValue(value));
  });
  // Data comes last and overwrites: an entry "text" in the data hides the event's own text from
  // conditions.
  if (event.Data->is_object())
    for (auto it = event.Data->begin(); it != event.Data->end(); ++it)
      m.insert_or_assign(it.key(), templates::jValue(it.value()));
  return m;
}

std::string ago(const Time& t) {
  using namespace std::chrono;
  // A time ahead of the clock gives a negative number and so reads "just now".
  auto elapsed = duration<double>(clock().now() - t.at()).count();
  if (elapsed < 20) return "just now";
  if (elapsed < 90) return "a minute ago";
  // Adding 0.5 rounds to the nearest minute: 90 s gives 2 and 150 s gives 3, so the number is at
  // least 2 and the plural fits.
  return fmt::format("{} minutes ago", static_cast<long long>(elapsed / 60 + 0.5));
}

std::string eventLines(const std::vector<Event>& events) {
  if (events.empty()) return "nothing notable";
  std::string out;
  for (const auto& e : events) {
    if (!out.empty()) out += '\n';
    out += fmt::format("- {} ({})", e.Text, ago(e.Time));
  }
  return std::string(trimSpace(out));
}

std::string pedLabel(const Ped& ped) {
  if (auto npc = npcs::getNPC(ped.ID)) {
    // The lock is taken only after getNPC has returned, and it is held until the name has been
    // copied into the result.
    std::lock_guard lock(npcs::storeMutex());
    if (!npc->History.empty()) return npc->Name;
  }
  return ped.Male ? "a man" : "a woman";
}

std::vector<std::string> witnessesOf(const Snapshot& world, double x, double y, double z, double radius) {
  std::vector<std::string> out;
  // Squares are compared to save the root. With radius 10 the limit is 100, and someone 6 m and 8
  // m off along two axes (36 + 64) still counts.
  const double limit = radius * radius;
  for (const auto& p : world.Peds) {
    if (!p.Human || p.Dead) continue;
    double dx = p.X - x, dy = p.Y - y, dz = p.Z - z;
    if (dx * dx + dy * dy + dz * dz <= limit) out.push_back(p.ID);
  }
  return out;
}

}  // namespace corvane::events
