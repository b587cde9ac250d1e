/*
 * Gathers what other areas know into the JSON of three GET routes: the game's and the program's
 * tables, the people nearby, and one person in full. Each handler builds its answer in memory and
 * writes it in one piece at the end. The list of people and the inspector share the helpers for
 * the actor object and the packages, and both take the stored record as a snapshot. The helpers
 * turn missing or oddly shaped values into empty lists or objects, or hand them on for the caller
 * to check.
 */
#include "program/web/modapi/asset_routes.h"

#include <algorithm>
#include <utility>

#include "common/joaat.h"
#include "program/actions/action_registry.h"
#include "program/actions/gestures/clothes.h"
#include "program/actions/gestures/emotes.h"
#include "program/actions/rules.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/vanilla_speech.h"
#include "program/events/schema.h"
#include "program/events/scripts.h"
#include "program/events/trigger_meta.h"
#include "program/gamedata/data.h"
#include "program/memory/knowledge_entries.h"
#include "program/memory/memory_store.h"
#include "program/npcs/groups.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/voice_port.h"
#include "program/templates/actors.h"
#include "program/templates/voices_port.h"
#include "program/templates/companions_port.h"
#include "program/templates/decorators.h"
#include "program/vehicles/cars.h"
#include "program/web/dashboard_prompt_routes.h"
#include "program/web/fw_helpers.h"
#include "program/web/json_replies.h"
#include "program/web/voices_port.h"

namespace corvane::web {
namespace {

// Answers both a request without an id and one whose id and name match no stored record.
constexpr std::string_view kNobody = "nobody with that id";
// What the inspector asks the knowledge with: the words of the common questions.
constexpr std::string_view kKnowledgeProbe = " keys glades money buck where";

// A list from a point that answers null while its filler is missing.
Json listOr(Json value) { return value.is_array() ? std::move(value) : Json::array(); }

// Written by hand, so a behaviour added to the packages needs a row here to show up on the page.
// "none" is also what the package form falls back to when it is sent without a behaviour.
Json packageRows() {
  return {
      {{"name", "talk"}, {"meaning", "stop, face the partner, follow them at talking distance (Corvane_TalkPackage)"}},
      {{"name", "hold"}, {"meaning", "stand still"}},
      {{"name", "follow"}, {"meaning", "follow the target"}},
      {{"name", "none"}, {"meaning", "bookkeeping only (prompts, decorators)"}}};
}

void assets(Request&, Reply& reply) {
  // The hash comes from the id, not from the display name beside it.
  Json weather = Json::array();
  for (const auto& [id, name] : weatherTable())
    weather.push_back({{"id", id}, {"name", name}, {"hash", hashText(joaat(id))}});
  Json groups = Json::array();
  for (auto name : npcs::relationshipGroupNames())
    groups.push_back({{"name", name}, {"hash", hashText(joaat(name))}, {"meaning", npcs::groupText(name)}});
  auto contexts = dialogue::contextDescriptions();
  // Sorted by name alone; contexts that share a name keep the order in which they were delivered.
  std::stable_sort(contexts.begin(), contexts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json speech = Json::array();
  for (const auto& [name, meaning] : contexts)
    speech.push_back({{"name", name}, {"hash", hashText(joaat(name))}, {"meaning", meaning}});
  Json placeRows = Json::array();
  for (const Place& p : places())
    placeRows.push_back(
        {{"region", p.Region}, {"district", p.District}, {"name", p.Name}, {"area", p.Area}, {"x", p.X}, {"y", p.Y}});
  Json schemas = Json::array();
  for (const auto& schema : events::schemaList()) schemas.push_back(toJson(*schema));
  Json answer = Json::object();
  answer["weather"] = std::move(weather);
  answer["emotes"] = actions::emoteListRows();
  answer["groups"] = std::move(groups);
  answer["speech_contexts"] = std::move(speech);
  answer["places"] = std::move(placeRows);
  answer["schemas"] = std::move(schemas);
  answer["decorators"] = jsonRows(templates::decoratorList());
  answer["scripts"] = jsonRows(events::scriptList());
  answer["voices"] = jsonRows(npcs::voiceTable());
  answer["vehicles"] = vehicles::vehicleAssets();
  // Just the number of clothing items is sent, not the items.
  answer["clothing_count"] = static_cast<std::int64_t>(actions::clothingItems().size());
  answer["package_behaviours"] = packageRows();
  answer["actions"] = actions::registeredActions().size();
  writeJSON(reply, answer);
}

// The actor object of an id as JSON, without the text form templates print.
Json actorJson(std::string_view id) {
  // A key can be erased from an object only, so any other value passes through as it is. Callers
  // therefore have to check for an object before they add keys.
  Json info = actions::valueJson(templates::actorInfo(id));
  if (info.is_object()) info.erase("__str__");
  return info;
}

// A value that is not a list becomes an empty one, so the page can always loop over it.
Json packagesOf(std::string_view id) {
  return listOr(actions::valueJson(templates::Value::list(portOf<templates::CompanionsPort>()->packageList(id))));
}

// Starts from the actor object and lays the framework's values over it; a key both have ends up
// with the value set here. An actor without an object starts from an empty one, so the person
// still gets a row.
Json personRow(const Ped& ped) {
  npcs::NPC record = npcs::npcSnapshot(ped.ID);
  Json row = actorJson(ped.ID);
  if (!row.is_object()) row = Json::object();
  Json names = Json::array();
  for (const auto& action : actions::eligibleFor(ped.ID)) names.push_back(action->Name);
  row["eligible_actions"] = std::move(names);
  row["package_list"] = packagesOf(ped.ID);
  row["memories"] = memory::memoryCount(ped.ID);
  row["voice_reference"] = portOf<VoicesPort>()->voiceDetail(record).Reference;
  // The number of lines in the person's history, not the lines themselves.
  row["lines"] = record.History.size();
  row["model"] = hashText(static_cast<std::uint32_t>(ped.Model));
  return row;
}

// "nearby" holds full rows, while "known" counts the stored people wherever they are, so the two
// numbers need not agree.
void people(Request&, Reply& reply) {
  Json nearby = Json::array();
  for (const Ped& ped : nearbyPeople(40)) nearby.push_back(personRow(ped));
  writeJSON(reply, Json{{"nearby", std::move(nearby)}, {"known", npcs::allNPCs().size()}});
}

// Asks three voice ports and the stored record, so the page can compare the voice in effect with
// its source and with the stock voice. A game voice of 0 becomes an empty text instead of a hash.
Json voiceOf(const npcs::NPC& record) {
  VoiceDetail detail = portOf<VoicesPort>()->voiceDetail(record);
  Json voice = {
      {"tts", portOf<templates::VoicesPort>()->effectiveVoice(record)},
      {"tts_source", portOf<npcs::VoicePort>()->effectiveVoiceKind(record)},
      {"stock", npcs::voiceFor(record)},
      {"reference", detail.Reference},
      {"files", detail.Files},
      {"game_voice", record.GameVoice ? hashText(static_cast<std::uint32_t>(record.GameVoice)) : std::string()},
      {"speech_style", detail.SpeechStyle}};
  // The two designed keys are left out when there is no designed voice, so the page must test for
  // them.
  if (detail.Designed) {
    voice["designed"] = *detail.Designed;
    voice["designed_fit"] = detail.DesignedFit;
  }
  return voice;
}

// Tests the rules of each registered action, also of those switched off. The two flags are
// independent: a disabled action whose rules pass shows enabled false and eligible true, and the
// detail holds the result of the single rules.
Json actionResults(const std::string& id) {
  Json out = Json::array();
  for (const auto& action : actions::registeredActions()) {
    auto verdict = actions::evalRules(action->File.EligibilityRules, id);
    out.push_back({{"name", action->Name},
                   {"enabled", actions::actionEnabled(action->Name)},
                   {"eligible", verdict.pass},
                   {"detail", toJson(verdict.results)}});
  }
  return out;
}

// Takes an id or, failing that, a name. Whatever matched, id and record belong together from the
// search on, and the later lookups use that id.
void person(Request& request, Reply& reply) {
  std::string id = request.queryValue("id");
  if (id.empty()) return fail(reply, 404, kNobody);
  npcs::NPC record = npcs::npcSnapshot(id);
  // An empty Key marks a snapshot without a stored record. The text is then compared with the
  // stored names, ignoring ASCII case, and the first match wins, so of two people with the same
  // name just one can be reached this way.
  if (record.Key.empty()) {
    for (const auto& other : npcs::allNPCs()) {
      if (lowerAscii(other.Name) != lowerAscii(id)) continue;
      // A record without an ID is looked up by its Key instead.
      id = other.ID.empty() ? other.Key : other.ID;
      record = npcs::npcSnapshot(id);
      break;
    }
  }
  Json info = actorJson(id);
  if (record.Key.empty()) return fail(reply, 404, kNobody);
  // "someone" is the name of an actor who could not be named. The stored record then supplies
  // name, UUID and type, and isValid is set to false so the page can tell such a person from a
  // live one.
  if (info.is_object() && info.value("name", std::string()) == "someone") {
    info["name"] = record.Name;
    info["cvUuid"] = record.UUID;
    info["pedType"] = record.PedType;
    info["isValid"] = false;
  }
  Json answer = Json::object();
  answer["info"] = std::move(info);
  answer["record"] = toJson(record);
  answer["packages"] = packagesOf(id);
  // The meta list may come back as null; the page gets an empty list then.
  answer["meta"] = listOr(events::metaOf(id));
  answer["memories"] = memoryRows(memory::memoriesOf(id));
  answer["actions"] = actionResults(id);
  answer["voice"] = voiceOf(record);
  answer["knowledge"] = memory::knowledgeFor(id, kKnowledgeProbe);
  writeJSON(reply, answer);
}

}  // namespace

// None of these is registered as Runs::Quick: a single request goes through several areas, and the
// people list repeats that for each person nearby.
void assetRoutes(Routes& routes) {
  routes.handle("GET /api/fw/assets", assets);
  routes.handle("GET /api/fw/npcs", people);
  routes.handle("GET /api/fw/npc", person);
}

}  // namespace corvane::web
