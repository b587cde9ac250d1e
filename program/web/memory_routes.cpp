// The player profile, the people list of the dashboard, the first-run setup flag and the setup page's
// logos.
#include "program/web/memory_routes.h"

#include <cmath>
#include <filesystem>

#include "platform/files.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/memory/player_profile.h"
#include "program/memory/points.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/templates/catalogue_points.h"
#include "program/web/json_replies.h"
#include "program/web/mod_api.h"

namespace corvane::web {
namespace {

Json fieldList() {
  Json out = Json::array();
  for (auto f : memory::kPlayerBioFields) out.push_back(std::string(f));
  return out;
}

void getBio(Request&, Reply& reply) {
  auto config = C();
  Json answer = Json::object();
  answer["name"] = npcs::playerName();
  answer["items"] = config->PlayerItems;
  answer["bio"] = config->PlayerBio.empty() ? Json(nullptr) : toJson(config->PlayerBio);
  answer["fields"] = fieldList();
  writeJSON(reply, answer);
}

void postBio(Request& request, Reply& reply) {
  auto body = readJSONValue(request);
  if (!body || !body->is_object()) return fail(reply, 400, "bad request");
  StringMap bio;
  bool setBio = false, setName = false, setItems = false;
  std::string name;
  StringList items;
  if (auto it = body->find("bio"); it != body->end() && !it->is_null()) {
    if (!it->is_object()) return fail(reply, 400, "bad request");
    for (auto f = it->begin(); f != it->end(); ++f) {
      if (!f.value().is_string()) return fail(reply, 400, "bad request");
      bio[f.key()] = f.value().get<std::string>();
    }
    setBio = true;
  }
  if (auto it = body->find("name"); it != body->end() && !it->is_null()) {
    if (!it->is_string()) return fail(reply, 400, "bad request");
    name = it->get<std::string>();
    setName = true;
  }
  if (auto it = body->find("items"); it != body->end() && !it->is_null()) {
    if (!it->is_array()) return fail(reply, 400, "bad request");
    for (const auto& item : *it) {
      if (!item.is_string()) return fail(reply, 400, "bad request");
      items.push_back(item.get<std::string>());
    }
    setItems = true;
  }
  auto saved = updateConfig([&](Config& c) {
    if (setBio) c.PlayerBio = bio;
    if (setName) c.PlayerName = name;
    if (setItems) c.PlayerItems = items;
  });
  if (answeredUnsaved(reply, saved)) return;
  ok(reply);
}

void generateBio(Request& request, Reply& reply) {
  std::string guide;
  if (auto body = readJSONValue(request); body && body->is_object())
    if (auto it = body->find("guide"); it != body->end() && it->is_string()) guide = it->get<std::string>();
  auto made = memory::generatePlayerBio(guide);
  if (!made) return fail(reply, made.error().Status, made.error().Message);
  writeJSON(reply, Json{{"ok", true}, {"bio", made->Bio}, {"ms", made->Millis}});
}

void npcList(Request&, Reply& reply) {
  auto world = currentWorld();
  Json out = Json::array();
  for (const auto& p : npcs::allNPCs()) {
    if (memory::memoryPoints().isAnimalModel(p.ModelName)) continue;
    Json j = Json::object();
    j["uuid"] = p.UUID;
    j["key"] = p.Key;
    j["name"] = p.Name;
    j["occupation"] = p.Occupation;
    j["ped_type"] = p.PedType;
    j["mood"] = p.Mood;
    j["phone"] = p.Phone;
    j["persistent"] = !p.CVID.empty();
    j["cv_id"] = p.CVID;
    j["following"] = p.Following;
    j["guard"] = p.Guard;
    j["police"] = p.Police;
    j["male"] = p.Male;
    j["deceased"] = p.Deceased;
    j["bio"] = p.Bio.has_value();
    j["age"] = memory::memoryPoints().ageOf(p.Key);
    j["memories"] = p.Memories.size();
    j["portrait"] = p.Appearance.Portrait;
    j["contact"] = memory::getRelation(p.Key, "player").Contact;
    j["died_how"] = p.DiedHow;
    j["last_seen"] = p.LastSeen;
    j["died_at"] = p.DiedAt;
    j["first_seen"] = p.FirstSeen;
    j["last_talk"] = p.LastTalk;
    j["persisted_at"] = p.PersistedAt;
    if (const Ped* ped = world && !p.ID.empty() ? world->ped(p.ID) : nullptr) {
      const auto& pl = world->PlayerState;
      j["distance"] = std::sqrt((ped->X - pl.X) * (ped->X - pl.X) + (ped->Y - pl.Y) * (ped->Y - pl.Y) +
                                (ped->Z - pl.Z) * (ped->Z - pl.Z));
      j["state"] = templates::cataloguePoints().pedState(*ped);
    }
    out.push_back(std::move(j));
  }
  writeJSON(reply, out);
}

void getSetup(Request&, Reply& reply) { writeJSON(reply, Json{{"done", C()->SetupDone}}); }

void postSetup(Request& request, Reply& reply) {
  bool done = false;
  if (auto body = readJSONValue(request); body && body->is_object())
    if (auto it = body->find("done"); it != body->end() && it->is_boolean()) done = it->get<bool>();
  if (answeredUnsaved(reply, updateConfig([done](Config& c) { c.SetupDone = done; }))) return;
  ok(reply);
}

// Only the last element of the name counts, and only a .png inside the logos folder is served.
void logo(Request& request, Reply& reply) {
  std::string name = std::filesystem::path(request.pathValue("file")).filename().string();
  std::string lower = name;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.empty() || name == "." || name == ".." || !lower.ends_with(".png")) return notFound(reply);
  auto bytes = platform::readWholeFile(programFolder() / "logos" / name);
  if (!bytes) return notFound(reply);
  reply.setHeader("Content-Type", "image/png");
  reply.setHeader("X-Content-Type-Options", "nosniff");
  reply.write(*bytes);
}

}  // namespace

void playerBioAPI(Routes& routes) {
  routes.handle("GET /api/player/bio", getBio);
  routes.handle("POST /api/player/bio", postBio);
  routes.handle("POST /api/player/bio/generate", generateBio);
  routes.handle("GET /api/fw/npclist", npcList);
}

void setupAPI(Routes& routes) {
  routes.handle("GET /api/setup", getSetup);
  routes.handle("POST /api/setup", postSetup);
  routes.handle("GET /logos/{file}", logo);
}

}  // namespace corvane::web
