/*
 * Serves the persistent people, their relations and the street labels to the dashboard and, in
 * part, to the mod API. Handlers that act on one person find a copy of the record by its
 * persistent id, then make changes in the store through the record's key, since changes to the
 * copy would be lost. The views are glued together as JSON text straight from the records:
 * personaViewText writes one person, personaViewsText all of them, and the dashboard's list wraps
 * that text with relations and settings. Callers of personaViewText must empty the history first.
 */
#include "program/web/persistent_routes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "program/actions/rules.h"
#include "program/base/jsonstream.h"
#include "program/base/jsonwriter.h"
#include "program/base/text.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/memory/memory_store.h"
#include "program/memory/relations.h"
#include "program/npcs/names.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/npcs/recall_person.h"
#include "program/npcs/vision_look.h"
#include "program/senses/places.h"
#include "program/web/character_routes.h"
#include "program/web/fw_helpers.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mod_api.h"

namespace corvane::web {
namespace {

constexpr std::string_view kNoSuch = "no such persistent NPC";

// Shared by the dashboard, which names the person in id, and the mod API, which uses actor; each
// handler reads its own field.
struct PersistBody {
  std::string ID;
  std::string Actor;
  std::string Reason;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &PersistBody::ID), field("actor", &PersistBody::Actor),
                      field("reason", &PersistBody::Reason)};
  }
};

// Shared by recall, describe, forget and edit; only edit reads the name, nickname and date of
// birth. The optional fields keep "left out" apart from an empty text.
struct CVBody {
  std::string CV;
  bool WalkUp = false;
  std::optional<std::string> Name;
  std::optional<std::string> Nickname;
  std::string DOB;
  static constexpr auto jsonFields() {
    return std::tuple{field("cv", &CVBody::CV), field("walk_up", &CVBody::WalkUp), field("name", &CVBody::Name),
                      field("nickname", &CVBody::Nickname), field("dob", &CVBody::DOB)};
  }
};

// Optional because a left-out value means true for mods, while the dashboard's walk_up is false
// when left out.
struct WalkUpBody {
  std::optional<bool> WalkUp;
  static constexpr auto jsonFields() { return std::tuple{field("walkUp", &WalkUpBody::WalkUp)}; }
};

struct RelationBody {
  std::string A;
  std::string B;
  double Familiarity = 0;
  double Affinity = 0;
  std::string Note;
  bool Contact = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("a", &RelationBody::A),
                      field("b", &RelationBody::B),
                      field("familiarity", &RelationBody::Familiarity),
                      field("affinity", &RelationBody::Affinity),
                      field("note", &RelationBody::Note),
                      field("contact", &RelationBody::Contact)};
  }
};

struct LabelBody {
  std::string Hash;
  std::string Label;
  static constexpr auto jsonFields() {
    return std::tuple{field("hash", &LabelBody::Hash), field("label", &LabelBody::Label)};
  }
};

Json relationRows(std::string_view key, double minFamiliarity) {
  Json out = Json::array();
  for (const auto& relation : memory::relationsOf(key, minFamiliarity)) {
    Json row = Json::object();
    for (const auto& [name, value] : relation) row[name] = actions::valueJson(value);
    out.push_back(std::move(row));
  }
  return out;
}

Json allRelationRows() {
  Json out = Json::array();
  for (const auto& relation : memory::allRelations()) out.push_back(toJson(relation));
  return out;
}

// No chains gives null instead of an empty array, as in the save-chain route.
Json chainNames() {
  auto chains = listChains();
  return chains.empty() ? Json(nullptr) : Json(chains);
}

// The first record (newest seen first) whose persistent id is exactly cv.
std::optional<npcs::NPC> findPersona(std::string_view cv) {
  // People who are not persistent have an empty persistent id, so an empty cv would match the
  // first of them.
  if (cv.empty()) return std::nullopt;
  for (auto& npc : npcs::allNPCs())
    if (npc.CVID == cv) return std::move(npc);
  return std::nullopt;
}

// A value as the replies write it (<, > and & escaped).
std::string piece(const Json& value) {
  std::string text;
  JsonWriter w(text, JsonStyle{.escapeHtml = true});
  w.tree(value);
  return text;
}

// One persistent person, written straight from the record (its history already emptied): the record's
// own keys with history as null, then the relations, the memory count and where they are.
std::string personaViewText(const npcs::NPC& npc, const Snapshot* world) {
  std::string text;
  JsonWriter w(text, JsonStyle{.escapeHtml = true});
  // The replacement below matches an empty history only: a history left in the record would be
  // written out in full. The 13 characters it replaces are the comma, the quoted key, the colon
  // and the two brackets.
  writeJson(w, npc);
  // The first "history" key is the record's own: every key before it holds a plain value.
  if (auto at = text.find(",\"history\":[]"); at != std::string::npos) text.replace(at, 13, ",\"history\":null");
  text.pop_back();  // the record's closing brace
  // Someone without an id, or not among the snapshot's peds, is reported as offline with a
  // distance of -1.
  bool online = false;
  double distance = -1;
  if (world && !npc.ID.empty()) {
    for (const auto& ped : world->Peds) {
      if (ped.ID != npc.ID) continue;
      const auto& p = world->PlayerState;
      online = true;
      distance =
          std::sqrt((ped.X - p.X) * (ped.X - p.X) + (ped.Y - p.Y) * (ped.Y - p.Y) + (ped.Z - p.Z) * (ped.Z - p.Z));
      break;
    }
  }
  // This view asks for relations from a familiarity of 0.5, while the relationships route asks
  // from 0. Each added piece begins with a comma, and the last one puts back the closing brace
  // removed above.
  text += ",\"relations\":" + piece(relationRows(npc.Key, 0.5));
  text += ",\"memory_count\":" + std::to_string(memory::memoryCount(npc.Key));
  text += online ? ",\"online\":true" : ",\"online\":false";
  text += ",\"distance\":" + piece(Json(distance)) + "}";
  return text;
}

void listRoute(Request&, Reply& reply) {
  // Held for the whole reply, so the chain and the settings come from one and the same config.
  auto config = C();
  Json settings{
      {"persist_friends", config->PersistFriends}, {"persist_friends_of_contacts", config->PersistFriendsOfContacts},
      {"acquaintance_at", config->AcquaintanceAt}, {"friend_at", config->FriendAt},
      {"keep_alive_max", config->KeepAliveMax},    {"confidant_familiarity", config->ConfidantFam},
      {"confidant_affinity", config->ConfidantAff}};
  // The people are already JSON text, so the answer is joined as text around them. Every other
  // value goes through piece, which quotes and escapes it; a raw string put in here could break
  // the JSON.
  std::string text = "{\"chain\":" + piece(Json(config->SaveChain)) + ",\"chains\":" + piece(chainNames()) +
                     ",\"personas\":" + personaViewsText() + ",\"relations\":" + piece(allRelationRows()) +
                     ",\"settings\":" + piece(settings) + ",\"dir\":" + piece(Json(chainDir().string())) + "}\n";
  writeJSONText(reply, text);
}

void portraitRoute(Request& request, Reply& reply) {
  std::string file = request.queryValue("file");
  // Only the part after the last slash of either kind is kept: "a/b\c.jpg" becomes "c.jpg". What
  // may remain as empty, "." or ".." names a folder rather than a portrait and gets the not-found
  // answer.
  if (auto cut = file.find_last_of("/\\"); cut != std::string::npos) file = file.substr(cut + 1);
  if (file.empty() || file == "." || file == "..") return notFound(reply);
  sendDiskFile(request, reply, chainDir() / "portraits" / file, "image/jpeg");
}

void persistRoute(Request& request, Reply& reply) {
  PersistBody body;
  if (!readLoose(request, reply, body)) return;
  auto made = npcs::persistNPC(body.ID, body.Reason.empty() ? "made persistent on the dashboard" : body.Reason);
  if (!made) return fail(reply, 400, made.error().message);
  writeJSON(reply, Json{{"cv_id", *made}});
}

void recallRoute(Request& request, Reply& reply) {
  CVBody body;
  if (!readLoose(request, reply, body)) return;
  auto recalled = npcs::recallPersona(body.CV, body.WalkUp);
  if (!recalled) return fail(reply, 409, recalled.error().message);
  writeJSON(reply, *recalled);
}

void describeRoute(Request& request, Reply& reply) {
  CVBody body;
  if (!readLoose(request, reply, body)) return;
  auto person = findPersona(body.CV);
  if (!person) return fail(reply, 404, kNoSuch);
  npcs::Appearance look = npcs::describeAppearance(person->Key);
  // Any other source means that the look did not come from the picture. The answer is then a 409,
  // and the record keeps the appearance it had.
  if (look.Source != "vision")
    return fail(reply, 409, person->Name + " has to be on screen, close by (and the vision role needs a key)");
  // Written to the store's record, as person is a copy. The biography repeats parts of the look,
  // so both are set in the same step; a person without a biography gets none here.
  npcs::withNPC(person->Key, [&](npcs::NPC& npc) {
    npc.Appearance = look;
    if (npc.Bio) {
      npc.Bio->Looks = look.Description;
      npc.Bio->Tattoos = look.Tattoos;
      npc.Bio->Clothing = look.Clothing;
    }
  });
  writeJSON(reply, look);
}

// The release goes out before any lock; then the record, the memories and the relations, one lock
// after another.
void forgetRoute(Request& request, Reply& reply) {
  CVBody body;
  if (!readLoose(request, reply, body)) return;
  auto person = findPersona(body.CV);
  if (!person) return fail(reply, 404, kNoSuch);
  if (!person->ID.empty()) sendCmd(cmd::act(ActVerb::Release, person->ID, npcs::kPlayerEntity));
  {
    // Both maps change under one lock, so no other holder of it finds an id whose record is gone.
    std::lock_guard lock(npcs::storeMutex());
    auto& maps = npcs::storeMaps();
    maps.records.erase(person->Key);
    if (!person->ID.empty()) maps.ids.erase(person->ID);
  }
  // person is a copy, so its key can still be used after the record has been erased.
  memory::forgetPeople({person->Key});
  memory::forgetRelationsOf({person->Key});
  ok(reply);
}

// A nickname left out keeps the one there; an empty one clears it.
void editRoute(Request& request, Reply& reply) {
  CVBody body;
  if (!readLoose(request, reply, body)) return;
  auto person = findPersona(body.CV);
  if (!person) return fail(reply, 404, kNoSuch);
  // A name of blanks alone trims to nothing and counts as left out, so a name can be replaced but
  // not cleared.
  const std::string name = body.Name ? std::string(trimSpace(*body.Name)) : std::string();
  // The person's own name is among those that may be taken, so a change of case alone, "anna" to
  // "Anna", skips that check.
  if (!name.empty() && lowerAscii(name) != lowerAscii(person->Name) && npcs::takenNames().contains(lowerAscii(name)))
    return fail(reply, 409, "another persistent NPC already has that name");
  // All refusals come before the record is touched, so a refused edit changes nothing.
  if (!body.DOB.empty() && !calendarDate(body.DOB)) return fail(reply, 400, "date of birth: YYYY-MM-DD");
  npcs::withNPC(person->Key, [&](npcs::NPC& npc) {
    if (!name.empty()) {
      npc.Name = name;
      // The old parts are emptied before the new name is split, so that none of them is left
      // beside it. applyName comes last, when the name and its parts are set.
      npc.First.clear();
      npc.Middle.clear();
      npc.Last.clear();
      npcs::splitNameParts(npc);
      // Raises the value to at least 2 and leaves a higher one alone: 0 becomes 2, 5 stays 5.
      npc.Spoken = std::max<std::int64_t>(npc.Spoken, 2);
      npcs::applyName(npc);
    }
    if (body.Nickname) npc.Nickname = std::string(trimSpace(*body.Nickname));
    if (!body.DOB.empty()) npc.DOB = body.DOB;
    // The biography holds its own copies of the name and date of birth. They are set from the
    // record after the changes above, so the two agree after any edit.
    if (npc.Bio) {
      npc.Bio->FullName = npc.Name;
      npc.Bio->DateOfBirth = npc.DOB;
    }
  });
  ok(reply);
}

void streetsRoute(Request&, Reply& reply) { writeJSON(reply, senses::streetsSeen()); }

void labelRoute(Request& request, Reply& reply) {
  LabelBody body;
  if (!readLoose(request, reply, body)) return;
  // Trimmed and upper-cased, so that " 1a2b " and "1A2B" reach the same entry.
  const std::string hash = upperAscii(trimSpace(body.Hash));
  const std::string label(trimSpace(body.Label));
  // An empty label removes the entry instead of storing a blank one; removing a hash that has no
  // label does nothing.
  auto saved = updateConfig([&](Config& c) {
    if (label.empty()) c.StreetLabels.erase(hash);
    else c.StreetLabels[hash] = label;
  });
  if (!saved) return fail(reply, 500, saved.error().message);
  ok(reply);
}

void modListRoute(Request&, Reply& reply) { writeJSONText(reply, personaViewsText() + "\n"); }

void modOneRoute(Request& request, Reply& reply) {
  auto person = findPersona(request.pathValue("cv"));
  if (!person) return fail(reply, 404, kNoSuch);
  // personaViewText expects an empty history; this empties the copy, not the stored record.
  person->History.clear();
  // The snapshot returned by currentWorld lives until the end of this full statement, so the bare
  // pointer stays valid throughout the call.
  writeJSONText(reply, personaViewText(*person, currentWorld().get()) + "\n");
}

void modPersistRoute(Request& request, Reply& reply) {
  PersistBody body;
  if (!readLoose(request, reply, body)) return;
  std::string reason = body.Reason;
  // A reason in the body wins; otherwise the mod named in the request header is given, and without
  // that header the reason reads "made persistent by api".
  if (reason.empty()) {
    std::string mod = request.header(kModHeader);
    reason = "made persistent by " + (mod.empty() ? std::string("api") : mod);
  }
  auto made = npcs::persistNPC(body.Actor, reason);
  if (!made) return fail(reply, 400, made.error().message);
  writeJSON(reply, Json{{"cv_id", *made}});
}

void modRecallRoute(Request& request, Reply& reply) {
  WalkUpBody body;
  if (!readLoose(request, reply, body)) return;
  // The person comes from the path and only the walk-up choice from the body.
  auto recalled = npcs::recallPersona(request.pathValue("cv"), body.WalkUp.value_or(true));
  if (!recalled) return fail(reply, 409, recalled.error().message);
  writeJSON(reply, *recalled);
}

void relationsRoute(Request& request, Reply& reply) {
  const std::string actor = request.queryValue("actor");
  writeJSON(reply, actor.empty() ? allRelationRows() : relationRows(actor, 0));
}

void bumpRoute(Request& request, Reply& reply) {
  RelationBody body;
  // A body that does not decode gets the same answer as one without a or b, since both leave
  // nothing to relate.
  if (!readJSON(request, body) || body.A.empty() || body.B.empty()) return fail(reply, 400, "a and b are required");
  auto relation = memory::bumpRelation(body.A, body.B, body.Note, body.Familiarity, body.Affinity);
  // Being a contact is a tie to the player, so the flag counts only when one side is "player", and
  // the other side is marked: a "player" with b "k7" marks k7. Between two other people it is
  // ignored, and the player paired with themselves marks nobody.
  if (body.Contact && (body.A == "player" || body.B == "player")) {
    const std::string& other = body.A == "player" ? body.B : body.A;
    if (!other.empty() && other != "player") memory::setContact(other);
  }
  if (!relation) return fail(reply, 400, "a and b are required");
  writeJSON(reply, *relation);
}

}  // namespace

// order holds pointers into people, so that vector must not grow or be rearranged once they are
// taken.
std::string personaViewsText() {
  auto world = currentWorld();
  std::vector<npcs::NPC> people = copyPeople();
  std::vector<npcs::NPC*> order;
  for (auto& npc : people)
    if (!npc.CVID.empty()) order.push_back(&npc);
  // Sorting pointers avoids moving whole records about. Ordering by persistent id keeps the list
  // steady between calls, whoever was seen last.
  std::ranges::stable_sort(order, [](const npcs::NPC* a, const npcs::NPC* b) { return a->CVID < b->CVID; });
  std::string text = "[";
  for (npcs::NPC* npc : order) {
    // A text longer than the opening bracket already holds a person, so a comma is due.
    if (text.size() > 1) text += ',';
    npc->History.clear();
    text += personaViewText(*npc, world.get());
  }
  text += ']';
  return text;
}

// Parses the finished text, so this form cannot drift from the one the routes send; callers that
// need only text save that work with personaViewsText.
Json personaViews() { return Json::parse(personaViewsText()); }

// Accepts exactly YYYY-MM-DD with a day that exists in that month. The length is checked first, as
// the fixed positions read afterwards depend on it.
bool calendarDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  static constexpr std::size_t kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9};
  for (std::size_t i : kDigits)
    if (text[i] < '0' || text[i] > '9') return false;
  // Reads n digits starting at a position; it relies on the digit check above, as it would turn
  // other characters into wrong numbers without notice.
  auto number = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  // The month must be known to lie in 1 to 12 before it is used as an index into the table of
  // days.
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024-02-29 and 2000-02-29 pass, the latter because 2000 divides by 400; 1900-02-29 does not,
  // as 1900 divides by 100 but not by 400.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The name in braces must match the one the handlers pass to pathValue, here "cv".
void persistentRoutes(Routes& routes) {
  routes.handle("GET /api/fw/persistent", listRoute);
  routes.handle("GET /api/fw/persistent/portrait", portraitRoute);
  routes.handle("POST /api/fw/persistent/persist", persistRoute);
  routes.handle("POST /api/fw/persistent/recall", recallRoute);
  routes.handle("POST /api/fw/persistent/describe", describeRoute);
  routes.handle("POST /api/fw/persistent/forget", forgetRoute);
  routes.handle("POST /api/fw/persistent/edit", editRoute);
  routes.handle("GET /api/fw/streets", streetsRoute);
  routes.handle("POST /api/fw/streets/label", labelRoute);
  routes.handle("GET /api/v1/persistent", modListRoute);
  routes.handle("GET /api/v1/persistent/{cv}", modOneRoute);
  routes.handle("POST /api/v1/persistent", modPersistRoute);
  routes.handle("POST /api/v1/persistent/{cv}/recall", modRecallRoute);
  routes.handle("GET /api/v1/relationships", relationsRoute);
  routes.handle("POST /api/v1/relationships", bumpRoute);
}

}  // namespace corvane::web
