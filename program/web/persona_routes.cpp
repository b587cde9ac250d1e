// The traits routes of the dashboard: the trait table, a person's traits, setting them by hand or
// having them rated again, and whether a person is kept after death.
#include "program/web/persona_routes.h"

#include <algorithm>
#include <map>
#include <optional>

#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"
#include "program/persona/trait_ratings.h"
#include "program/persona/traits.h"
#include "program/web/json_replies.h"
#include "program/web/server.h"

namespace corvane::web {
namespace {

// Decoded from a body such as {"value":"on"}; afterDeath compares the text exactly, so "On" counts
// as neither on nor off.
struct AfterDeathBody {
  std::string value;
  static constexpr auto jsonFields() { return std::tuple{field("value", &AfterDeathBody::value)}; }
};

// One body serves both ways of setting traits: when regenerate is true, setTraits returns before
// it looks at values, so values sent along with it have no effect.
struct TraitsBody {
  std::map<std::string, std::int64_t> values;
  bool regenerate = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("values", &TraitsBody::values), field("regenerate", &TraitsBody::regenerate)};
  }
};

Json traitMapJson(const persona::TraitMap& m) {
  Json j = Json::object();
  for (const auto& [k, v] : m) j[k] = v;
  return j;
}

void listTraits(Request&, Reply& reply) {
  Json rows = Json::array();
  for (const auto& d : persona::traitDefs()) rows.push_back(toJson(d));
  writeJSON(reply, Json{{"traits", rows}});
}

// Looks the person up by the {key} segment of the route and answers 404 when there is none, before
// anything is read from the record.
void personTraits(Request& request, Reply& reply) {
  auto npc = npcs::personaOrNPC(request.pathValue("key"));
  if (!npc) return fail(reply, 404, "no such NPC");
  Json answer = Json::object();
  answer["values"] = traitMapJson(persona::traitsOf(*npc));
  // Judged from the stored TraitVals rather than from the map traitsOf returns, so a client can
  // tell whether the record itself holds trait values.
  answer["written"] = !npc->TraitVals.empty();
  answer["lens"] = persona::traitsLens(12, *npc);
  writeJSON(reply, answer);
}

// KeepAfterDeath has three states: "on" sets true, "off" sets false, and any other text, the empty
// one included, resets it to unset.
void afterDeath(Request& request, Reply& reply) {
  AfterDeathBody body;
  (void)readJSON(request, body);  // a body that does not decode counts as an empty value
  auto npc = npcs::personaOrNPC(request.pathValue("key"));
  if (!npc) return fail(reply, 404, "no such NPC");
  npcs::withNPC(npc->Key, [&](npcs::NPC& live) {
    if (body.value == "on") live.KeepAfterDeath = true;
    else if (body.value == "off") live.KeepAfterDeath = false;
    else live.KeepAfterDeath.reset();
  });
  (void)npcs::saveNPCStore();
  writeJSON(reply, Json{{"ok", true}});
}

// Either has the traits rated again or merges the sent values over the current ones and marks them
// as set by hand. An unreadable body is refused with 400 before the person is looked up.
void setTraits(Request& request, Reply& reply) {
  TraitsBody body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad request");
  auto npc = npcs::personaOrNPC(request.pathValue("key"));
  if (!npc) return fail(reply, 404, "no such NPC");
  if (body.regenerate) {
    // The stored values and the by-hand mark are dropped before writeTraits is called, so the new
    // rating starts from a record without either.
    npcs::withNPC(npc->Key, [](npcs::NPC& live) {
      live.TraitVals.clear();
      live.TraitsByHand = false;
    });
    auto values = persona::writeTraits(npc->Key, request.cancelled);
    // When writeTraits yields no map, the reply carries "values": null instead of an error status.
    writeJSON(reply, Json{{"values", values ? traitMapJson(*values) : Json(nullptr)}});
    return;
  }
  // Starting from the current traits lets a client send only the ones it changes: the whole map is
  // stored below, so a trait left out of the body keeps the value traitsOf gave. Unknown keys are
  // skipped and the rest are clamped, so 250 is stored as 100 and -300 as -100.
  persona::TraitMap values = persona::traitsOf(*npc);
  for (const auto& [k, v] : body.values)
    if (persona::isTraitKey(k)) values[k] = std::clamp<std::int64_t>(v, -100, 100);
  npcs::withNPC(npc->Key, [&](npcs::NPC& live) {
    live.TraitVals = values;
    live.TraitsByHand = true;
  });
  if (auto saved = npcs::saveNPCStore(); !saved)
    return fail(reply, 500, "the traits were not saved: " + saved.error().message);
  writeJSON(reply, Json{{"values", traitMapJson(values)}});
}

}  // namespace

// No Runs value is given, so these routes count as ones that may wait, and a method they do not
// take falls through to whatever else matches.
void traitsAPI(Routes& routes) {
  routes.handle("GET /api/fw/traits", listTraits);
  routes.handle("GET /api/fw/npc/{key}/traits", personTraits);
  routes.handle("POST /api/fw/npc/{key}/traits", setTraits);
  routes.handle("POST /api/fw/npc/{key}/afterdeath", afterDeath);
}

}  // namespace corvane::web
