// The player profile, the people list of the dashboard, the first-run setup flag and the setup page's
// logos.
#include "program/web/memory_routes.h"

#include <filesystem>

#include "platform/files.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/memory/player_profile.h"
#include "program/npcs/npcstore.h"
#include "program/web/entity_tag.h"
#include "program/web/json_replies.h"
#include "program/web/people_list.h"

namespace corvane::web {
namespace {

Json fieldList() {
  Json out = Json::array();
  for (auto f : memory::kPlayerBioFields) out.push_back(std::string(f));
  return out;
}

void getBio(Request&, Reply& reply) {
  // Items and bio are read through this one pointer, while the name comes from npcs::playerName()
  // and not straight from the configuration.
  auto config = C();
  Json answer = Json::object();
  answer["name"] = npcs::playerName();
  answer["items"] = config->PlayerItems;
  // A profile without entries is sent as null, not as an empty object.
  answer["bio"] = config->PlayerBio.empty() ? Json(nullptr) : toJson(config->PlayerBio);
  answer["fields"] = fieldList();
  writeJSON(reply, answer);
}

// Replaces the parts of the profile that the body holds. Everything is checked and copied into
// locals first, so one wrong type refuses the request with nothing changed. A missing or null key
// leaves its part alone: {"name": "Ann", "items": []} sets the name, empties the items and keeps
// the bio.
void postBio(Request& request, Reply& reply) {
  auto body = readJSONValue(request);
  if (!body || !body->is_object()) return fail(reply, 400, "bad request");
  StringMap bio;
  // Flags are needed because an empty name, list or map is a valid new value and can't stand for
  // "not sent".
  bool setBio = false, setName = false, setItems = false;
  std::string name;
  StringList items;
  if (auto it = body->find("bio"); it != body->end() && !it->is_null()) {
    if (!it->is_object()) return fail(reply, 400, "bad request");
    // The sent bio replaces the stored one whole, so fields left out of it are gone afterwards.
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
  // One update for all three parts, so they're saved or reported as unsaved together.
  auto saved = updateConfig([&](Config& c) {
    if (setBio) c.PlayerBio = bio;
    if (setName) c.PlayerName = name;
    if (setItems) c.PlayerItems = items;
  });
  if (answeredUnsaved(reply, saved)) return;
  ok(reply);
}

// The guide is optional: an unreadable body, or a guide that isn't text, generates with an empty
// one. A failed generation brings its own HTTP status.
void generateBio(Request& request, Reply& reply) {
  std::string guide;
  if (auto body = readJSONValue(request); body && body->is_object())
    if (auto it = body->find("guide"); it != body->end() && it->is_string()) guide = it->get<std::string>();
  auto made = memory::generatePlayerBio(guide);
  if (!made) return fail(reply, made.error().Status, made.error().Message);
  writeJSON(reply, Json{{"ok", true}, {"bio", made->Bio}, {"ms", made->Millis}});
}

// Shared between requests, since a later request is compared with a version remembered by an
// earlier one.
PeopleVersions& peopleVersions() { return part<PeopleVersions>(); }

// The whole list, with its version as the ETag; nothing but 304 for a page that holds that version. With
// ?changes=1 a page that names an older version it got here lately is sent only what changed since: the
// changed people whole, those only seen again (or moved) as their "seen" part.
void npcList(Request& request, Reply& reply) {
  auto rows = peopleRows();
  std::string tag = peopleTag(rows);
  // Remembered before the 304 check, so that a page holding this version can later be sent only
  // the changes from it.
  peopleVersions().remember(tag, rows);
  std::string held = request.header("If-None-Match");
  if (!held.empty() && tagMatches(held, tag)) {
    reply.setStatus(304);
    reply.setHeader("ETag", tag);
    return;
  }
  std::string out;
  // Writes a JSON array of n elements; each(i) must append exactly one finished JSON value, as
  // only brackets and commas are added here.
  auto join = [&](auto&& each, std::size_t n) {
    out += '[';
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ',';
      each(i);
    }
    out += ']';
  };
  if (request.queryValue("changes") == "1") {
    // Without a held tag, or when the store can't compare with it, changes is empty and the whole
    // list goes out with "full" true.
    auto changes = held.empty() ? std::nullopt : peopleVersions().since(held, rows);
    out += "{\"etag\":";
    // Dumping quotes and escapes the tag, which may contain quotes itself.
    out += Json(tag).dump();
    out += ",\"full\":";
    out += changes ? "false" : "true";
    // The count is that of the whole current list, even when only a few changed people follow it.
    out += ",\"count\":" + std::to_string(rows.size()) + ",\"people\":";
    // Row texts are already JSON and go in as they are; the removed entries further down are plain
    // values and must be dumped.
    if (changes) join([&](std::size_t i) { out += changes->changed[i]->text; }, changes->changed.size());
    else join([&](std::size_t i) { out += rows[i].text; }, rows.size());
    out += ",\"seen\":";
    if (changes) join([&](std::size_t i) { out += changes->moved[i]->seen; }, changes->moved.size());
    else out += "[]";
    out += ",\"removed\":";
    if (changes) join([&](std::size_t i) { out += Json(changes->removed[i]).dump(); }, changes->removed.size());
    else out += "[]";
    out += '}';
  } else {
    // Without ?changes=1 the answer is a bare array, not the object with "etag" and "people".
    join([&](std::size_t i) { out += rows[i].text; }, rows.size());
  }
  out += '\n';
  writeJSONText(reply, std::move(out));
  reply.setHeader("ETag", tag);
}

void getSetup(Request&, Reply& reply) { writeJSON(reply, Json{{"done", C()->SetupDone}}); }

// Anything but a boolean "done" counts as false, so an empty or unreadable body marks the setup as
// not done.
void postSetup(Request& request, Reply& reply) {
  bool done = false;
  if (auto body = readJSONValue(request); body && body->is_object())
    if (auto it = body->find("done"); it != body->end() && it->is_boolean()) done = it->get<bool>();
  if (answeredUnsaved(reply, updateConfig([done](Config& c) { c.SetupDone = done; }))) return;
  ok(reply);
}

// Only the last element of the name counts, and only a .png inside the logos folder is served.
void logo(Request& request, Reply& reply) {
  // Folders in the requested name are dropped: "../x/a.png" becomes "a.png".
  std::string name = std::filesystem::path(request.pathValue("file")).filename().string();
  std::string lower = name;
  // The lower-case copy serves the suffix test only, so "A.PNG" passes and is opened under its
  // original spelling, which matters where file names are case-sensitive.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.empty() || name == "." || name == ".." || !lower.ends_with(".png")) return notFound(reply);
  // A missing file and an unreadable one both get the same answer as a refused name.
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
  // The name in braces must match the one logo asks pathValue for.
  routes.handle("GET /logos/{file}", logo);
}

}  // namespace corvane::web
