/*
 * Answers the mod API's requests about one person, named by the {id} in the path, and about the
 * persistent people as a group. A handler takes the path value and, where the route has one, a
 * JSON body, calls into the npcs, memory, persona or companions code, and writes one JSON reply or
 * a failure status. The body structs name their JSON fields in jsonFields, and a field the mod
 * leaves out keeps its default. Nothing is kept here between requests. The two functions at the
 * end bind the handlers to their paths.
 */
#include "program/web/modapi/mod_people_routes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>

#include "program/base/clock.h"
#include "program/base/text.h"
#include "program/companions/cameos.h"
#include "program/link/game_state.h"
#include "program/memory/memory_store.h"
#include "program/memory/recall.h"
#include "program/memory/relations.h"
#include "program/link/snapshot.h"
#include "program/npcs/homes.h"
#include "program/npcs/persist.h"
#include "program/npcs/schedule.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/statustags.h"
#include "program/persona/bios.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mod_api.h"

namespace corvane::web {
namespace {

// With "bio" present that profile is stored and "update" is ignored. Without it, "update" is the
// text handed to the bio generator.
struct BioBody {
  std::string Update;
  std::optional<npcs::Bio> Bio;
  static constexpr auto jsonFields() {
    return std::tuple{field("update", &BioBody::Update), field("bio", &BioBody::Bio)};
  }
};

struct RegenerateBody {
  std::string Extra;
  bool NewAddress = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("extra", &RegenerateBody::Extra), field("new_address", &RegenerateBody::NewAddress)};
  }
};

struct MemoryBody {
  std::string Content, Emotion;
  double Importance = 0;
  std::vector<std::string> Tags;
  static constexpr auto jsonFields() {
    return std::tuple{field("content", &MemoryBody::Content), field("importance", &MemoryBody::Importance),
                      field("emotion", &MemoryBody::Emotion), field("tags", &MemoryBody::Tags)};
  }
};

struct SearchBody {
  std::string Query;
  std::int64_t Max = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("query", &SearchBody::Query), field("max", &SearchBody::Max)};
  }
};

// A missing "ttlMs" stays 0, and postStatus raises a negative one to 0 before it becomes a
// duration.
struct StatusBody {
  std::string Mod, Text;
  std::int64_t TTLMs = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("mod", &StatusBody::Mod), field("text", &StatusBody::Text),
                      field("ttlMs", &StatusBody::TTLMs)};
  }
};

void showBio(Request& request, Reply& reply) {
  npcs::NPC npc = npcs::npcSnapshot(request.pathValue("id"));
  // An empty Key in the snapshot means that no person has this id. The other handlers that answer
  // 404 use the same test.
  if (npc.Key.empty()) return fail(reply, 404, "no such actor");
  // "bio" and "quick_bio" are null when the person has none, so both names are present in the
  // reply either way.
  writeJSON(reply, Json{{"uuid", npc.UUID},
                        {"name", npc.Name},
                        {"bio", npc.Bio ? toJson(*npc.Bio) : Json(nullptr)},
                        {"ped_type", npc.PedType},
                        {"model_name", npc.ModelName},
                        {"quick_bio", npc.Quick ? toJson(*npc.Quick) : Json(nullptr)}});
}

void postBio(Request& request, Reply& reply) {
  BioBody body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad JSON");
  const std::string id = request.pathValue("id");
  if (body.Bio) {
    // A profile for nobody would be dropped silently; the mod hears that the person is unknown.
    if (npcs::npcSnapshot(id).Key.empty()) return fail(reply, 404, "no such actor");
    // Source and Generated are set here whatever the mod sent, so a profile stored this way
    // carries "api" and the time of this request.
    body.Bio->Source = "api";
    body.Bio->Generated = clock().now();
    npcs::withNPC(id, [&](npcs::NPC& npc) { npc.Bio = *body.Bio; });
    return ok(reply);
  }
  // Generation gets the request's cancel token. A failed generation answers 502 and leaves the
  // stored bio as it was, because the assignment comes after the check.
  auto bio = persona::generateBioOpts(id, body.Update, false, request.cancelled);
  if (!bio) return fail(reply, 502, bio.error().message);
  npcs::withNPC(id, [&](npcs::NPC& npc) { npc.Bio = *bio; });
  writeJSON(reply, toJson(*bio));
}

// The body is optional: if it can't be read, generation goes ahead with the defaults, an empty
// extra text and false for a new address. The person is looked up first, so an unknown id costs no
// generation.
void regenerateBio(Request& request, Reply& reply) {
  RegenerateBody body;
  (void)readJSON(request, body);
  const std::string id = request.pathValue("id");
  if (npcs::npcSnapshot(id).Key.empty()) return fail(reply, 404, "no such actor");
  auto bio = manually([&] { return persona::generateBioOpts(id, body.Extra, body.NewAddress, request.cancelled); });
  if (!bio) return fail(reply, 502, bio.error().message);
  writeJSON(reply, toJson(*bio));
}

void listMemories(Request& request, Reply& reply) {
  Json out = Json::array();
  // The loop variable is a copy, so clearing the embedding changes the reply and not the list it
  // came from.
  for (memory::Memory m : memory::memoriesOf(request.pathValue("id"))) {
    m.Embedding.clear();  // never leaves the program
    out.push_back(toJson(m));
  }
  writeJSON(reply, out);
}

void addMemory(Request& request, Reply& reply) {
  MemoryBody body;
  // Trimming serves this test alone: "  " is refused, while " hello " is passed on with its
  // spaces. A refusal by storeMemory below gets the same 400.
  if (!readJSON(request, body) || trimSpace(body.Content).empty()) return fail(reply, 400, "content is required");
  auto stored = memory::storeMemory(request.pathValue("id"), body.Content, body.Importance, body.Emotion,
                                    std::move(body.Tags), "api", {});
  if (!stored) return fail(reply, 400, "content is required");
  writeJSON(reply, Json{{"id", stored->ID}});
}

void searchMemories(Request& request, Reply& reply) {
  SearchBody body;
  (void)readJSON(request, body);
  // A missing "max" is 0 and becomes 1, -3 also becomes 1, and 5000 becomes 1000. The clamp runs
  // on the 64-bit value, so the cast to int can't overflow.
  const int count = static_cast<int>(std::clamp<std::int64_t>(body.Max, 1, 1000));
  writeJSON(reply, toJson(memory::recallExplain(request.pathValue("id"), body.Query, count, true)));
}

void postStatus(Request& request, Reply& reply) {
  StatusBody body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad JSON");
  // The tag's owner comes from the body, then from the mod header, then falls back to "mod".
  // Requests that give neither name therefore share one owner for a person.
  std::string mod = body.Mod;
  if (mod.empty()) mod = request.header(kModHeader);
  if (mod.empty()) mod = "mod";
  npcs::setStatusTag(request.pathValue("id"), mod, body.Text,
                     std::chrono::milliseconds(std::max<std::int64_t>(body.TTLMs, 0)));
  ok(reply);
}

void showStatus(Request& request, Reply& reply) {
  // Lower-cased once for both lookups below, so the combined text and the tags by mod belong to
  // the same person.
  const std::string id = lowerAscii(request.pathValue("id"));
  const std::string text = npcs::statusTagOf(id);
  Json mods = Json::object();
  for (const auto& [mod, tag] : npcs::statusTagsOf(id)) mods[mod] = tag.Text;
  writeJSON(reply, Json{{"mods", std::move(mods)}, {"text", text}});
}

// Gives one row for each person in personas(), whether or not the game is connected. "in_world",
// "entity" and "distance" are added only for people found in the snapshot, so a reader must take a
// missing "in_world" as not present.
void persistentPlaces(Request&, Reply& reply) {
  // One snapshot serves all rows, so every distance is measured from the same player position.
  SnapshotPtr world = currentWorld();
  Json rows = Json::array();
  for (const npcs::NPC& npc : npcs::personas()) {
    memory::Relation relation = memory::getRelation(npc.Key, "player");
    Json anchors = Json::array();
    for (const auto& a : companions::anchorsOf(npc)) anchors.push_back(Json::array({a.X, a.Y}));
    Json row{{"cv_id", npc.CVID},
             {"key", npc.Key},
             {"uuid", npc.UUID},
             {"name", npc.Name},
             {"model", npc.ModelName},
             {"model_key", npc.ModelKey},
             {"occupation", npc.Occupation},
             {"contact", relation.Contact},
             {"relationship", memory::relationLevel(relation)},
             {"last_pos", Json::array({npc.LastPos[0], npc.LastPos[1], npc.LastPos[2]})},
             {"anchors", std::move(anchors)},
             {"following", npc.Following},
             {"bodyguard", npc.Guard}};
    // The condition tests the snapshot and the id before the lookup, so ped stays null without a
    // world or for a person with an empty ID, and the row keeps its basic fields.
    if (const Ped* ped = world && !npc.ID.empty() ? world->ped(npc.ID) : nullptr) {
      const Player& me = world->PlayerState;
      row["in_world"] = true;
      row["entity"] = ped->ID;
      // Straight-line distance with height included: offsets of 3, 4 and 12 give 13.
      row["distance"] = std::sqrt((ped->X - me.X) * (ped->X - me.X) + (ped->Y - me.Y) * (ped->Y - me.Y) +
                                  (ped->Z - me.Z) * (ped->Z - me.Z));
    }
    rows.push_back(std::move(row));
  }
  writeJSON(reply, rows);
}

// The persistent people who could be met within 300 m of the player and are not around now, nearest first.
void persistentNearRoute(Request&, Reply& reply) {
  SnapshotPtr world = currentWorld();
  Json out = Json::array();
  // Without a snapshot the reply is an empty array and not an error.
  if (!world) return writeJSON(reply, out);
  for (const companions::NearPerson& person :
       companions::persistentNear(*world, world->PlayerState.X, world->PlayerState.Y, 300))
    out.push_back(Json{{"cv_id", person.CVID}, {"key", person.Key}, {"name", person.Name}});
  writeJSON(reply, out);
}

}  // namespace

void modPeopleRoutes(Routes& routes) {
  // Runs::Quick marks the plain reads. The routes that generate a bio or search memories keep the
  // default.
  routes.handle("GET /api/v1/actors/{id}/bio", modRoute(showBio), Runs::Quick);
  routes.handle("POST /api/v1/actors/{id}/bio", modRoute(postBio));
  routes.handle("POST /api/v1/actors/{id}/bio/regenerate", modRoute(regenerateBio));
  routes.handle("GET /api/v1/actors/{id}/memories", modRoute(listMemories), Runs::Quick);
  routes.handle("POST /api/v1/actors/{id}/memories", modRoute(addMemory));
  routes.handle("POST /api/v1/actors/{id}/memories/search", modRoute(searchMemories));
  routes.handle("GET /api/v1/persistent-places", modRoute(persistentPlaces));
  routes.handle("GET /api/v1/persistent-near", modRoute(persistentNearRoute));
}

void modStatusTagRoutes(Routes& routes) {
  routes.handle("POST /api/v1/actors/{id}/status", modRoute(postStatus));
  routes.handle("GET /api/v1/actors/{id}/status", modRoute(showStatus), Runs::Quick);
}

}  // namespace corvane::web
