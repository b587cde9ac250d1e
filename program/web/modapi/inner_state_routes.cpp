/*
 * Serves the dashboard's pages for packages, memories and scene items, and carries out the edits
 * made there. The reading routes reshape what the stores return into rows; the editing ones read a
 * small body, call the store and report its result. Handlers with a body return at once when
 * readLoose fails, without writing a reply of their own. The stores belong to other areas, so no
 * state is kept here between requests.
 */
#include "program/web/modapi/inner_state_routes.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "program/actions/rules.h"
#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/companions/packages.h"
#include "program/config/config.h"
#include "program/memory/knowledge_entries.h"
#include "program/memory/memory_store.h"
#include "program/memory/observe.h"
#include "program/memory/recall.h"
#include "program/npcs/npcstore.h"
#include "program/senses/scene_items.h"
#include "program/templates/companions_port.h"
#include "program/web/fw_helpers.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

// "until removed", or the seconds until the removal time, negative once it has passed.
std::string leftText(const Json& package) {
  // A missing time, one that is not text, one that cannot be read and a zero time all count as no
  // removal time.
  auto at = package.find("remove_at");
  if (at == package.end() || !at->is_string()) return "until removed";
  auto time = parseTime(at->get<std::string>());
  if (!time || time->isZero()) return "until removed";
  // Rounded to whole seconds: 12.4 seconds ahead gives "12s left", and a time 3 seconds ago gives
  // "-3s left".
  double seconds = std::chrono::duration<double>(time->at() - clock().now()).count();
  return fmt::format("{:.0f}s left", seconds);
}

// Walks the list backwards, so the page shows the oldest package first. Entries that are not
// objects are skipped, and a value that is not a list gives an empty page.
void packages(Request&, Reply& reply) {
  Json list = actions::valueJson(templates::Value::list(portOf<templates::CompanionsPort>()->packageList("")));
  Json rows = Json::array();
  if (list.is_array())
    for (auto it = list.rbegin(); it != list.rend(); ++it) {  // the store lists the newest first
      // A copy, so the added text stays out of the list being walked.
      Json row = *it;
      if (!row.is_object()) continue;
      row["left"] = leftText(row);
      rows.push_back(std::move(row));
    }
  writeJSON(reply, rows);
}

// Used for adding and for removing; removal looks at actor and name alone.
struct PackageBody {
  std::string Actor, Name, Behaviour;
  std::int64_t Priority = 0;
  double Seconds = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("actor", &PackageBody::Actor), field("name", &PackageBody::Name),
                      field("behaviour", &PackageBody::Behaviour), field("priority", &PackageBody::Priority),
                      field("seconds", &PackageBody::Seconds)};
  }
};

void addPackage(Request& request, Reply& reply) {
  PackageBody body;
  if (!readLoose(request, reply, body)) return;
  // Kept within the 32-bit range before it is handed on: 3000000000 becomes 2147483647.
  const std::int64_t priority = std::clamp<std::int64_t>(body.Priority, INT32_MIN, INT32_MAX);
  // Registration comes first, and a refusal ends the request, so no removal is scheduled for a
  // package that was not added.
  if (!companions::registerPackage(body.Actor, body.Name, priority, 0, false,
                                   body.Behaviour.empty() ? "none" : body.Behaviour, "player", "dashboard"))
    return fail(reply, 400, "packages are for NPCs");
  // Zero, a negative number or a missing value schedules nothing, and the package gets no removal
  // time here. Fractions count: 1.5 is one and a half seconds, as finely as Duration can hold it.
  if (body.Seconds > 0)
    companions::scheduleRemoval(body.Actor, body.Name,
                                std::chrono::duration_cast<Duration>(std::chrono::duration<double>(body.Seconds)));
  ok(reply);
}

void removePackage(Request& request, Reply& reply) {
  PackageBody body;
  if (!readLoose(request, reply, body)) return;
  // A package that was not there is no error; the result of the call is passed on in the answer.
  writeJSON(reply, Json{{"removed", companions::unregisterPackage(body.Actor, body.Name)}});
}

// Brings together the memory status, the people who have memories, the knowledge entries and the
// recall settings, so the page needs one request.
void memoryPage(Request&, Reply& reply) {
  struct Count {
    std::string key;
    std::int64_t count;
  };
  // People without memories are left out. The rest are sorted by count, highest first, and equal
  // counts keep the order they came in.
  std::vector<Count> counts;
  for (const auto& [key, count] : memory::allMemoryCounts())
    if (count > 0) counts.push_back({key, count});
  std::stable_sort(counts.begin(), counts.end(), [](const Count& a, const Count& b) { return a.count > b.count; });
  Json people = Json::array();
  for (const auto& c : counts) {
    // Memories can outlast or lack a record; such a key keeps its row, with an empty name.
    auto record = npcs::personaOrNPC(c.key);
    people.push_back({{"key", c.key}, {"name", record ? record->Name : std::string()}, {"count", c.count}});
  }
  // Held once, so that both settings below come from the same configuration even if it is changed
  // meanwhile.
  auto config = C();
  writeJSON(reply,
            Json{{"status", memory::memoryStatus()},
                 {"npcs", std::move(people)},
                 {"knowledge", jsonRows(memory::knowledgeList())},
                 {"settings", {{"weights", toJson(config->MemWeights)}, {"max_recall", config->MemoryMaxRecall}}}});
}

// The id is used as sent, without the search by name that the inspector does.
void personMemories(Request& request, Reply& reply) {
  writeJSON(reply, memoryRows(memory::memoriesOf(request.queryValue("id"))));
}

// Searching uses id and query; adding uses id, content, emotion and importance. Each ignores the
// rest.
struct MemoryBody {
  std::string Id, Query, Content, Emotion;
  double Importance = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &MemoryBody::Id), field("query", &MemoryBody::Query),
                      field("content", &MemoryBody::Content), field("emotion", &MemoryBody::Emotion),
                      field("importance", &MemoryBody::Importance)};
  }
};

// Scores only, without the model-written query: a search never calls a model.
void searchMemories(Request& request, Reply& reply) {
  MemoryBody body;
  if (!readLoose(request, reply, body)) return;
  writeJSON(reply, jsonRows(memory::recallExplain(body.Id, body.Query, 10, true)));
}

void addMemory(Request& request, Reply& reply) {
  MemoryBody body;
  if (!readLoose(request, reply, body)) return;
  // Stored with the mark "manual". The store's refusal is a single false, so the message names
  // both possible causes.
  if (!memory::storeMemory(body.Id, body.Content, body.Importance, body.Emotion, {}, "manual", {}))
    return fail(reply, 400, "unknown NPC or empty memory");
  ok(reply);
}

// The id of a memory, not of a person. It stays 0 when the body has none.
struct DeleteBody {
  std::int64_t Id = 0;
  static constexpr auto jsonFields() { return std::tuple{field("id", &DeleteBody::Id)}; }
};

void deleteMemory(Request& request, Reply& reply) {
  DeleteBody body;
  if (!readLoose(request, reply, body)) return;
  // 0 is tested first, so a body without an id never reaches the store and is answered with
  // deleted false.
  writeJSON(reply, Json{{"deleted", body.Id != 0 && memory::deleteMemory(body.Id)}});
}

// The reply is written after closeSegments has returned.
void flushSegments(Request&, Reply& reply) {
  memory::closeSegments(true);
  ok(reply);
}

// Anything but a list is answered as an empty list, so the page can loop over it without a check.
void sceneItems(Request&, Reply& reply) {
  Json list = senses::sceneInventoryStatus();
  writeJSON(reply, list.is_array() ? list : Json::array());
}

}  // namespace

// The search changes nothing by its purpose but is a POST, because it takes its id and query from
// a body.
void innerStateRoutes(Routes& routes) {
  routes.handle("GET /api/fw/packages", packages);
  routes.handle("POST /api/fw/packages/add", addPackage);
  routes.handle("POST /api/fw/packages/remove", removePackage);
  routes.handle("GET /api/fw/memory", memoryPage);
  routes.handle("GET /api/fw/memory/npc", personMemories);
  routes.handle("POST /api/fw/memory/search", searchMemories);
  routes.handle("POST /api/fw/memory/add", addMemory);
  routes.handle("POST /api/fw/memory/delete", deleteMemory);
  routes.handle("POST /api/fw/memory/flush", flushSegments);
  routes.handle("GET /api/fw/scene/items", sceneItems);
}

}  // namespace corvane::web
