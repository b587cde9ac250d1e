// The actor and player objects, and resolving ids to people.
#include "program/templates/actors.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "program/base/port.h"
#include "program/config/config.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/groups.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/templates/actions_port.h"
#include "program/templates/senses_port.h"
#include "program/templates/voices_port.h"
#include "program/templates/persona_port.h"
#include "program/templates/memory_port.h"
#include "program/templates/companions_port.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/prompts.h"
#include "program/templates/render_memo.h"

namespace corvane::templates {

namespace {

Value text(std::string s) { return Value::string(std::move(s)); }

// Halves away from zero, to the given number of decimals.
Value roundedTo(double x, double scale) { return jValue(std::round(x * scale) / scale); }

double distance3(double ax, double ay, double az, double bx, double by, double bz) {
  return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz));
}

// The player's own id as the target counts as aiming at nobody.
bool noAim(std::string_view aim) { return aim.empty() || aim == kPlayerId; }

// The object for an id that leads to no record. It carries the id asked for and isValid false, and
// none of the other keys that a known person has.
Value someone(std::string_view id) {
  return Value::map(Map{{"UUID", text(std::string(id))},
                        {"__str__", text("someone")},
                        {"isValid", Value::boolean(false)},
                        {"name", text("someone")}});
}

std::string_view populationTypeName(std::int64_t type) {
  static constexpr std::string_view kNames[] = {"",          "permanent", "parked", "patrol", "scenario", "ambient",
                                                "permanent", "mission",   "replay", "cached", "tool"};
  // Types outside 1 to 10 give an empty name; the empty first entry lets the type index the table
  // directly.
  return type >= 1 && type <= 10 ? kNames[type] : std::string_view();
}

struct GameRelationship {
  std::string_view words;
  int rank;
};
// Words for the prompt and a rank from 4 down to -4 for comparisons. Codes 1 and 2 share the word
// "friendly" but rank 3 and 1; code 3 and unlisted codes are neutral.
GameRelationship gameRelationship(std::int64_t rel) {
  switch (rel) {
    case 0: return {"friendly companion", 4};
    case 1: return {"friendly", 3};
    case 2: return {"friendly", 1};
    case 4: return {"dislikes the player", -2};
    case 5: return {"hostile to the player", -4};
    default: return {"neutral", 0};
  }
}

// The record's appearance under its JSON keys, empty fields left out.
Value appearanceMap(const npcs::Appearance& appearance) {
  Json j = toJson(appearance);
  // erase returns the entry after the removed one, so the loop moves on by itself only when it
  // keeps an entry. Only empty strings and zero numbers go; booleans, lists and nested objects
  // stay.
  for (auto it = j.begin(); it != j.end();) {
    bool empty =
        (it->is_string() && it->get_ref<const std::string&>().empty()) || (it->is_number() && it->get<double>() == 0);
    it = empty ? j.erase(it) : std::next(it);
  }
  return jValue(j);
}

// The relation with the player, as the relations show it; a stranger's while they know nothing.
Value relationWithPlayer(std::string_view id) { return portOf<MemoryPort>()->relationMap(id, "player"); }

// The few record fields addCompanions needs, copied out so that the store lock isn't held during
// its port calls. known tells a missing record from a record without a name.
struct Companion {
  std::string uuid;
  std::string name;
  bool known = false;
};
Companion companionRecord(const std::string& id) {
  std::lock_guard lock(npcs::storeMutex());
  const npcs::NPC* npc = npcs::lookup(id);
  return npc ? Companion{npc->UUID, npc->Name, true} : Companion{};
}

// Adds the company a person is in, as one comma-separated phrase and as a list with ids. Both keys
// are set even for someone alone, as an empty text and an empty list.
void addCompanions(Map& m, const Snapshot& world, const std::string& self) {
  auto& company = portOf<CompanionsPort>();
  std::vector<std::string> together = company->companionsOf(world, self);
  std::string with;
  List ids;
  for (const std::string& other : together) {
    if (!with.empty()) with += ", ";
    with += company->otherFor(self, other);
    std::string look = company->lookOf(other);
    Companion record = companionRecord(other);
    // Without a record the companion is "someone"; with a record but no name, the look serves as
    // the name. look is copied here because it is moved into the map below.
    std::string name = !record.known ? std::string("someone") : record.name.empty() ? look : record.name;
    ids.push_back(Value::map(Map{{"id", text(other)},
                                 {"uuid", text(record.uuid)},
                                 {"name", text(std::move(name))},
                                 {"look", text(std::move(look))}}));
  }
  m.insert_or_assign("with", text(std::move(with)));
  m.insert_or_assign("with_ids", Value::list(std::move(ids)));
}

// The keys every known person has.
void addRecordKeys(Map& m, const npcs::NPC& npc) {
  // The template key UUID holds the entity ID, which is what actorID reads back from the object;
  // the record's own UUID field goes under cvUuid.
  m.insert_or_assign("UUID", text(npc.ID));
  m.insert_or_assign("key", text(npc.Key));
  m.insert_or_assign("name", text(npc.Name));
  m.insert_or_assign("__str__", text(npc.Name));
  m.insert_or_assign("isFemale", Value::boolean(!npc.Male));
  m.insert_or_assign("gender", text(npc.Male ? "male" : "female"));
  m.insert_or_assign("age", Value::integer(npc.Age));
  m.insert_or_assign("occupation", text(npc.Occupation));
  m.insert_or_assign("mood", text(npc.Mood));
  m.insert_or_assign("traits", jValue(npc.Traits));
  m.insert_or_assign("items", jValue(npc.Items));
  m.insert_or_assign("isPolice", Value::boolean(npc.Police));
  m.insert_or_assign("group", text(npc.Group));
  m.insert_or_assign("relationshipGroup", text(npc.Group));
  m.insert_or_assign("relationshipGroupMeaning", text(npcs::groupText(npc.Group)));
  m.insert_or_assign("isFollower", Value::boolean(npc.Following));
  m.insert_or_assign("isBodyguard", Value::boolean(npc.Guard));
  m.insert_or_assign("isPersistent", Value::boolean(npc.Persistent));
  m.insert_or_assign("bucked", Value::integer(npc.Bucked));
  m.insert_or_assign("voice", text(portOf<VoicesPort>()->effectiveVoice(npc)));
  m.insert_or_assign("gameVoice", text(npcs::voiceHash(npc.GameVoice)));
  m.insert_or_assign("packages", jValue(portOf<CompanionsPort>()->packageNames(npc.ID)));
  m.insert_or_assign("memoryCount", Value::integer(static_cast<std::int64_t>(npc.Memories.size())));
  // A label stored on the record wins; one is worked out only when that is empty.
  m.insert_or_assign("gameLabel", text(npc.GameLabel.empty() ? npcs::gameLabel(npc) : npc.GameLabel.str()));
  m.insert_or_assign("cvId", text(npc.CVID));
  m.insert_or_assign("isPersisted", Value::boolean(!npc.CVID.empty()));
  m.insert_or_assign("previousName", text(npc.PrevName));
  m.insert_or_assign("nickname", text(npc.Nickname));
  // The biography's date of birth takes precedence over the record's, unless it is empty.
  const bool bioDate = npc.Bio && !npc.Bio->DateOfBirth.empty();
  m.insert_or_assign("dateOfBirth", text(bioDate ? npc.Bio->DateOfBirth : npc.DOB.str()));
  // The kind of this value varies: a text when there is a biography, otherwise a map of the
  // appearance fields that are filled in.
  m.insert_or_assign("appearance", npc.Bio ? text(npc.Bio->Appearance) : appearanceMap(npc.Appearance));
  // Fetched once and used for both the contact flag and the level; an empty level reads as
  // "stranger".
  Value relation = relationWithPlayer(npc.Key);
  m.insert_or_assign("hasContact", Value::boolean(jTruthy(jGet(relation, "contact"))));
  std::string level = jString(jGet(relation, "level"));
  m.insert_or_assign("relationshipToPlayer", text(level.empty() ? "stranger" : std::move(level)));
  m.insert_or_assign("cvUuid", text(npc.UUID));
  m.insert_or_assign("pedType", text(npc.PedType));
  m.insert_or_assign("modelName", text(npc.ModelName));
  m.insert_or_assign("modelKey", text(npc.ModelKey));
  m.insert_or_assign("populationType", text(std::string(populationTypeName(npc.PopType))));
  // Without a biography none of these keys exist, and the two home keys also need an address
  // object. Templates have to cope with their absence.
  if (npc.Bio) {
    if (const Json& address = npc.Bio->Address; address.is_object()) {
      // Each field's type is checked before it is read, because get throws on a wrong type. A
      // missing or odd text becomes empty, and a missing or odd flag becomes false.
      auto line = address.find("text");
      auto homeless = address.find("homeless");
      m.insert_or_assign("homeAddress",
                         text(line != address.end() && line->is_string() ? line->get<std::string>() : ""));
      m.insert_or_assign("isHomeless",
                         Value::boolean(homeless != address.end() && homeless->is_boolean() && homeless->get<bool>()));
    }
    m.insert_or_assign("bio", text(npc.Bio->Summary));
    m.insert_or_assign("personality", text(npc.Bio->Personality));
    m.insert_or_assign("background", text(npc.Bio->Background));
    m.insert_or_assign("speechStyle", text(npc.Bio->SpeechStyle));
  }
  // Both sides must agree: the actions allow talk of numbers, and this person doesn't count as
  // having attacked the player recently. The memory is asked only when the actions say yes.
  m.insert_or_assign("numberTalkOK", Value::boolean(portOf<ActionsPort>()->numberTalkOK(npc) &&
                                                    !portOf<MemoryPort>()->attackedPlayerRecently(npc.Key)));
  m.insert_or_assign("askedForNumber", Value::boolean(portOf<DialoguePort>()->playerAskedForNumber(npc)));
}

// The keys of a person in the current snapshot; they replace record keys of the same name.
void addWorldKeys(Map& m, const npcs::NPC& npc, const Snapshot& world, const Ped& ped) {
  m.insert_or_assign("health", Value::integer(ped.HP));
  m.insert_or_assign("isDead", Value::boolean(ped.Dead));
  m.insert_or_assign("isInCombat", Value::boolean(ped.Combat));
  m.insert_or_assign("isFleeing", Value::boolean(ped.Flee));
  m.insert_or_assign("isShooting", Value::boolean(ped.Shoot));
  m.insert_or_assign("isArmed", Value::boolean(ped.Armed));
  m.insert_or_assign("inPlayerVehicle", Value::boolean(ped.InPV));
  m.insert_or_assign("inVehicle", Value::boolean(ped.Veh));
  m.insert_or_assign("isKnockedDown", Value::boolean(ped.Ragdoll));
  m.insert_or_assign("isUsingScenario", Value::boolean(ped.Scen));
  m.insert_or_assign("emptyCarNearby", Value::boolean(portOf<PersonaPort>()->nearestCar(world, false, 40, ped)));
  m.insert_or_assign("drivenCarNearby", Value::boolean(portOf<PersonaPort>()->nearestCar(world, true, 30, ped)));
  // No distance is checked here: a single vehicle anywhere in the snapshot makes this true.
  m.insert_or_assign("carNearby", Value::boolean(!world.Vehs.empty()));
  // The dead, non-human peds and the person themselves don't count as company.
  bool others = std::ranges::any_of(world.Peds, [&](const Ped& p) { return p.Human && !p.Dead && p.ID != ped.ID; });
  m.insert_or_assign("othersNearby", Value::boolean(others));
  m.insert_or_assign("posture", text(portOf<PersonaPort>()->postureOf(ped)));
  // Scale 100 keeps two decimals, so 0.456 becomes 0.46; the distance below uses 10 and keeps one,
  // so 3.27 becomes 3.3.
  m.insert_or_assign("chattiness", roundedTo(portOf<PersonaPort>()->chattiness(ped), 100));
  m.insert_or_assign("atWork", Value::boolean(portOf<DialoguePort>()->atWorkNow(world, ped)));
  m.insert_or_assign("isGuardRole", Value::boolean(portOf<PersonaPort>()->guardRole(ped)));
  m.insert_or_assign("cash", Value::integer(ped.Cash));
  GameRelationship relationship = gameRelationship(ped.Rel);
  m.insert_or_assign("relationship", text(std::string(relationship.words)));
  m.insert_or_assign("relationshipRank", Value::integer(relationship.rank));
  m.insert_or_assign("hostileToPlayer", Value::boolean(portOf<SensesPort>()->againstPlayerNow(ped, npc)));
  m.insert_or_assign("state", text(portOf<DialoguePort>()->pedState(ped)));
  const Player& me = world.PlayerState;
  m.insert_or_assign("distance", roundedTo(distance3(ped.X, ped.Y, ped.Z, me.X, me.Y, me.Z), 10));
  // Either source is enough: the record may already say so while the snapshot doesn't, or the
  // other way round. This replaces the value addRecordKeys took from the record alone.
  m.insert_or_assign("isFollower", Value::boolean(npc.Following || ped.Follower));
  m.insert_or_assign("isBodyguard", Value::boolean(npc.Guard || ped.Guard));
  m.insert_or_assign("isWaiting", Value::boolean(npc.Waiting));
  m.insert_or_assign("knowsNumbers", Value::boolean(!npc.Numbers.empty()));
  m.insert_or_assign("phone", text(npc.Phone));
  m.insert_or_assign("movement", text(std::string(movementWords(ped.MV))));
  m.insert_or_assign("footing", text(std::string(footingWords(ped.Foot))));
  m.insert_or_assign("weapon", text(portOf<SensesPort>()->weaponText(ped.Wpn)));
  addCompanions(m, world, ped.ID);
}

}  // namespace

// Codes match exactly, including case, and an unknown one gives an empty view. The views point at
// static text, so they stay valid for callers to keep.
std::string_view movementWords(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"walk", "walking"},
      {"run", "running"},
      {"sprint", "sprinting"},
      {"still", "standing still"},
      {"swim", "swimming"},
      {"underwater", "swimming under water"},
      {"climb", "climbing"},
      {"ladder", "climbing a ladder"},
      {"fall", "falling"},
      {"jump", "jumping"},
      {"getin", "getting into a vehicle"},
      {"jumpout", "jumping out of a vehicle"},
      {"boat", "on a boat"},
  };
  for (const auto& [from, words] : kWords)
    if (from == code) return words;
  return {};
}

std::string_view footingWords(std::string_view code) {
  if (code == "road") return "in the road";
  if (code == "sidewalk") return "on the sidewalk";
  if (code == "offroad") return "away from the road";
  return {};
}

// Finds the snapshot, the record and the ped that belong to an id; each may be absent. Without a
// snapshot, or for the player, the record is left out too. ped points into the snapshot, so a
// caller has to keep world for as long as it uses ped.
ResolvedActor resolveActor(std::string_view id) {
  ResolvedActor out;
  out.world = currentWorld();
  if (!out.world || id.empty() || id == "player" || id == kPlayerId) return out;
  {
    std::lock_guard lock(npcs::storeMutex());
    // Copied under the lock, so callers can read the record afterwards without holding it, even
    // while the store changes.
    if (const npcs::NPC* npc = npcs::lookup(id)) out.record = *npc;
  }
  // The snapshot is searched by the record's own ID when there is one, since the id passed in may
  // differ from it.
  std::string_view entity = out.record ? std::string_view(out.record->ID) : id;
  out.ped = out.world->ped(entity);
  if (!out.record && out.ped) {
    // Seen but not yet recorded: the store makes the record, as it does for anyone in the world.
    if (auto made = npcs::getNPC(out.ped->ID)) {
      // getNPC is called before this lock is taken; the lock covers just the copy out of the
      // store.
      std::lock_guard lock(npcs::storeMutex());
      out.record = *made;
    }
  }
  return out;
}

// Without a snapshot the player has only the four keys of the first map. The rest describe the
// current moment and have no default, so templates find them missing then.
Value playerInfo() {
  Value name = text(npcs::playerName());
  Map m{{"UUID", text("player")}, {"name", name}, {"isPlayer", Value::boolean(true)}, {"__str__", name}};
  SnapshotPtr world = currentWorld();
  if (!world) return Value::map(std::move(m));
  const Player& me = world->PlayerState;
  m.emplace("isFemale", Value::boolean(!me.Male));
  m.emplace("gender", text(me.Male ? "male" : "female"));
  m.emplace("health", Value::integer(me.HP));
  m.emplace("maxHealth", Value::integer(me.MaxHP));
  m.emplace("wantedLevel", Value::integer(me.Wanted));
  m.emplace("inVehicle", Value::boolean(me.Veh));
  // Metres per second to miles per hour, rounded to a whole number: 10 gives 22.37, stored as 22.
  m.emplace("speedMph", Value::integer(std::llround(me.Speed * 2.237)));
  m.emplace("isArmed", Value::boolean(me.Armed));
  m.emplace("isShooting", Value::boolean(me.Shooting));
  m.emplace("isInCombat", Value::boolean(me.Combat));
  m.emplace("isAiming", Value::boolean(!noAim(me.Aim)));
  // The raw target, which may hold the player's own id while isAiming is false.
  m.emplace("aimTarget", text(me.Aim));
  m.emplace("isIndoors", Value::boolean(me.Interior != 0));
  m.emplace("state", text(portOf<DialoguePort>()->playerText()));
  m.emplace("items", jValue(C()->PlayerItems));
  return Value::map(std::move(m));
}

// Builds the object in layers: record keys first, then the snapshot's keys over them, which is why
// the order matters. Someone recorded but not in the snapshot keeps only the first layer, and
// without a snapshot everyone but the player comes out as "someone".
Value actorInfo(std::string_view id) {
  if (id.empty() || id == "player") return playerInfo();
  ResolvedActor who = resolveActor(id);
  if (!who.record) return someone(id);
  Map m;
  addRecordKeys(m, *who.record);
  // A dead person is not valid, yet still gets the world keys below, so isDead and the
  // position-based values remain readable.
  m.insert_or_assign("isValid", Value::boolean(who.ped && !who.ped->Dead));
  if (who.ped) addWorldKeys(m, *who.record, *who.world, *who.ped);
  return Value::map(std::move(m));
}

Value actorObjectOnce(std::string_view id) {
  if (id.empty() || id == "player") return playerObjectOnce();
  // The prefix keeps entity ids apart from the "player" entry, which the empty id and "player"
  // share through the call above.
  return memoized(fmt::format("actor:{}", id), [&] { return actorInfo(id); });
}

Value playerObjectOnce() {
  return memoized("player", [] { return playerInfo(); });
}

// No position comes back without a snapshot or for a person who isn't in it. A person seen for the
// first time gets a record on the way, through resolveActor.
std::optional<Position> posOf(std::string_view id) {
  if (id.empty() || id == "player") {
    SnapshotPtr world = currentWorld();
    if (!world) return std::nullopt;
    const Player& me = world->PlayerState;
    return Position{me.X, me.Y, me.Z};
  }
  ResolvedActor who = resolveActor(id);
  if (!who.ped) return std::nullopt;
  return Position{who.ped->X, who.ped->Y, who.ped->Z};
}

List nearbyList(std::string_view id, double radius) {
  const bool player = id.empty() || id == "player";
  // Holds the snapshot for the whole function, because the entries collected below point into its
  // ped list.
  ResolvedActor who;
  std::optional<Position> at;
  if (player) {
    who.world = currentWorld();
    if (who.world) at = Position{who.world->PlayerState.X, who.world->PlayerState.Y, who.world->PlayerState.Z};
  } else {
    who = resolveActor(id);
    if (who.ped) at = Position{who.ped->X, who.ped->Y, who.ped->Z};
  }
  if (!who.world || !at) return {};
  // The record's ID is used so that a person asked for by a different id isn't listed as standing
  // near themselves.
  const std::string self = who.record && who.ped ? who.record->ID : std::string(id);

  struct Near {
    const Ped* ped;
    double distance;
  };
  std::vector<Near> near;
  for (const Ped& p : who.world->Peds) {
    if (!p.Human || p.Dead || p.ID == self) continue;
    double d = distance3(p.X, p.Y, p.Z, at->X, at->Y, at->Z);
    // The radius is inclusive: someone exactly at it is listed.
    if (d <= radius) near.push_back({&p, d});
  }
  // Nearest first; people at equal distances keep the order of the snapshot.
  std::stable_sort(near.begin(), near.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });

  List out;
  out.reserve(near.size() + 1);
  // Around anyone else, the player always heads the list, even when farther away than the radius
  // or than the people after them. Distances in this list are not rounded.
  if (!player) {
    const Player& me = who.world->PlayerState;
    out.push_back(Value::map(Map{{"UUID", text("player")},
                                 {"name", text(npcs::playerName())},
                                 {"distance", jValue(distance3(me.X, me.Y, me.Z, at->X, at->Y, at->Z))}}));
  }
  for (const Near& n : near)
    out.push_back(Value::map(
        Map{{"UUID", text(n.ped->ID)}, {"name", text(npcs::npcName(n.ped->ID))}, {"distance", jValue(n.distance)}}));
  return out;
}

// Lets templates pass either a whole actor object or a plain id wherever a person is meant.
std::string actorID(const Value& value) {
  if (value.kind() == Value::Kind::Map) return jString(jGet(value, "UUID"));
  return jString(value);
}

// The key under which relations are looked up. Nobody and the player's entity id give an empty
// key, "player" stands for itself, and an id without a record is returned unchanged.
std::string relationKey(std::string_view id) {
  if (id.empty() || id == kPlayerId) return {};
  if (id == "player") return "player";
  std::lock_guard lock(npcs::storeMutex());
  const npcs::NPC* npc = npcs::lookup(id);
  // The key is copied before the lock is released, as the record belongs to the store.
  return npc ? npc->Key : std::string(id);
}

std::string humanAgo(const corvane::Time& t) {
  using namespace std::chrono;
  auto elapsed = clock().now() - t.at();
  // A time in the future gives a negative span and so also reads as "just now".
  if (elapsed < minutes(2)) return "just now";
  if (elapsed < hours(1)) return fmt::format("{} minutes ago", duration_cast<minutes>(elapsed).count());
  // Exactly 48 hours still counts in hours; just after that it becomes "2 days ago". Parts of a
  // unit are cut off, not rounded, so 71 hours are also 2 days.
  if (elapsed <= hours(48)) return fmt::format("{} hours ago", duration_cast<hours>(elapsed).count());
  return fmt::format("{} days ago", duration_cast<hours>(elapsed).count() / 24);
}

}  // namespace corvane::templates
