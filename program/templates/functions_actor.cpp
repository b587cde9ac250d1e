// The catalogue's categories "Actor" and "Persistent NPCs": questions about one person, answered mostly
// from the actor object.
#include <cmath>

#include "program/config/config.h"
#include "program/base/port.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/templates/catalogue.h"
#include "program/templates/persona_port.h"
#include "program/templates/unicode_case.h"

namespace corvane::templates {

namespace {

// Stands in for the distance when a position is missing; it is large so that a template test such
// as "distance < 5" comes out false.
constexpr double kUnknownDistance = 99999;

// A predicate: whether the entry under key of the first argument's actor object is true.
TemplateFunction actorFlag(std::string_view key) {
  // The lambda keeps a view, not a copy of the text, and the registered function outlives this
  // call. Keys must therefore be literals or other text that lasts as long as the program.
  return never([key](const List& a) { return Value::boolean(jTruthy(actorKey(a, 0, key))); });
}

// A value: the entry under key, unchanged, or none.
TemplateFunction actorValue(std::string_view key) {
  return never([key](const List& a) { return actorKey(a, 0, key); });
}

// Makes texts comparable without regard to case. Going to upper case first joins letters that
// share one capital: the two small sigmas of Greek both become the capital and then the same small
// letter, which lowering alone would not do.
std::string folded(std::string_view text) {
  return mapRunes(text, [](char32_t c) { return lowerRune(upperRune(c)); });
}

Value distanceBetween(std::string_view a, std::string_view b) {
  auto from = posOf(a), to = posOf(b);
  if (!from || !to) return Value::integer(static_cast<std::int64_t>(kUnknownDistance));
  double d = std::sqrt((from->X - to->X) * (from->X - to->X) + (from->Y - to->Y) * (from->Y - to->Y) +
                       (from->Z - to->Z) * (from->Z - to->Z));
  return jValue(std::round(d * 10) / 10);
}

Value isValidActor(const List& a) {
  std::string id = argActor(a, 0);
  // The player is answered before any lookup, so the ped test below applies to other people only.
  if (id == "player") return Value::boolean(true);
  ResolvedActor who = resolveActor(id);
  // A person known only by a record, with no ped in the world, is not valid.
  return Value::boolean(who.ped && !who.ped->Dead);
}

Value bio(const List& a) {
  ResolvedActor who = resolveActor(argActor(a, 0));
  // The profile hangs on the record, not on the ped, so someone without a record gives empty text
  // and the port is not asked.
  if (!who.record) return Value::string("");
  return Value::string(portOf<PersonaPort>()->bioText(*who.record));
}

Value isInGroup(const List& a) {
  // Both sides are folded, so "cop" matches the group "COP".
  return Value::boolean(folded(jString(actorKey(a, 0, "group"))) == folded(argStr(a, 1)));
}

// Decides from the rank first and from combat second. Both are read from one actor object, fetched
// once, so they belong to the same view of the person.
Value hostileToActor(const List& a) {
  Value object = actorObjectOnce(argActor(a, 0));
  Value rank = jGet(object, "relationshipRank");
  // A rank that is not an integer is cut toward zero: -2.7 counts as -2 and is hostile, -1.9
  // counts as -1 and is not. A rank of none reads as 0.
  std::int64_t r = rank.kind() == Value::Kind::Int ? rank.asInt() : truncToInt(jFloat(rank));
  // The rank describes the attitude towards the player, and this answer is given before the second
  // argument is looked at.
  if (r <= -2) return Value::boolean(true);
  // With a rank above -2, fighting counts as hostility only when the question is about the player,
  // because the object does not say here whom the person is fighting.
  if (jTruthy(jGet(object, "isInCombat"))) return Value::boolean(argActor(a, 1) == "player");
  return Value::boolean(false);
}

// Lists the personas in the order the store gives them. Despawned ones are included and carry a
// flag, so a template that wants only those present must filter on "despawned". "id" holds the
// CVID and "UUID" the store's Key; the two are not interchangeable.
Value persistentNPCs(const List&) {
  List out;
  for (const npcs::NPC& npc : npcs::personas())
    out.push_back(Value::map(Map{{"id", Value::string(npc.CVID)},
                                 {"UUID", Value::string(npc.Key)},
                                 {"name", Value::string(npc.Name)},
                                 {"dob", Value::string(npc.DOB)},
                                 {"label", Value::string(npc.GameLabel)},
                                 {"despawned", Value::boolean(npc.Despawned)}}));
  return Value::list(std::move(out));
}

}  // namespace

// Most entries differ only in the key they read from the actor object, so they stand in two
// tables; functions that compute something are registered one by one around them.
void registerActorFunctions() {
  constexpr std::string_view A = "Actor";
  deco(A, "decnpc", "actor", "object", never([](const List& a) { return actorObjectOnce(argActor(a, 0)); }),
       "Everything Corvane knows about an actor: name, gender, age, occupation, traits, mood, police, group, "
       "follower/bodyguard, bio, items, cash, health, state, distance to the player, packages.",
       "{{ decnpc(npc.UUID).name }}");
  deco(A, "isValidActor", "actor", "bool", never(isValidActor),
       "True if the actor exists in the world right now and is alive.", "{% if isValidActor(target.UUID) %}");
  deco(A, "get_actor_name", "actor", "string",
       never([](const List& a) { return Value::string(npcs::npcName(argActor(a, 0))); }), "The actor's name.");

  // name is what templates call, key is the entry read from the actor object. The two are spelled
  // differently, and a key the object does not have reads as none, so a misspelt one answers false
  // without an error.
  struct Flag {
    std::string_view name, key, description;
  };
  static constexpr Flag kFlags[] = {
      {"is_follower", "isFollower", "Following the player (Corvane companion or bodyguard)."},
      {"is_bodyguard", "isBodyguard", "The player's bodyguard."},
      {"knows_numbers", "knowsNumbers", "Has other people's phone numbers (1.23)."},
      {"number_talk_ok", "numberTalkOK",
       "(2.0.61) A real conversation with the player (3+ lines each way in the last 30 min) where numbers or plans "
       "came up, and they haven't attacked the player in the last 2 hours."},
      {"asked_for_number", "askedForNumber",
       "(2.0.61) The player asked them for a phone number in the last 5 minutes."},
      {"is_waiting", "isWaiting", "A follower or bodyguard told to wait (1.19)."},
      {"is_police", "isPolice", "In the COP relationship group (Vice City police)."},
      {"is_in_combat", "isInCombat", "Fighting right now."},
      {"is_hostile_to_player", "hostileToPlayer",
       "(2.0.9) Against the player right now: fighting them, the game has them hating/disliking the player, Corvane "
       "has them as an enemy, or they came over to hurt the player."},
      {"in_player_vehicle", "inPlayerVehicle", "Riding in the player's vehicle."},
      {"is_dead", "isDead", "Dead."},
      {"is_in_vehicle", "inVehicle", "Sitting in a vehicle."},
      {"empty_car_nearby", "emptyCarNearby", "An empty car within 40 m (1.17)."},
      {"driven_car_nearby", "drivenCarNearby", "Someone driving a car within 30 m (1.17)."},
      {"car_nearby", "carNearby", "Any vehicle close by (1.21)."},
      {"others_nearby", "othersNearby", "Someone other than the player close by (1.21)."},
      {"is_at_work", "atWork", "Staff at work here, not a customer (1.17)."},
      {"is_armed", "isArmed", "Holding a weapon."},
      {"is_fleeing", "isFleeing", "Running away in fear."},
      {"is_knocked_down", "isKnockedDown", "Ragdolled / on the ground."},
      {"is_using_scenario", "isUsingScenario", "Playing a scenario (sitting, smoking, dancing...)."},
      {"is_persistent", "isPersistent", "A named character whose bio and memories persist across sessions."},
      {"is_female", "isFemale", "Female."},
  };
  // The key is handed on as a view into the static table, so it stays valid after this function
  // returns.
  for (const Flag& f : kFlags) deco(A, f.name, "actor", "bool", actorFlag(f.key), f.description);

  // Unlike the flags, these differ in arguments and result, so each row carries both. The returns
  // text only informs the listing: the value is passed on as the object holds it, with no
  // conversion.
  struct Field {
    std::string_view name, args, key, returns, description, example;
  };
  // get_relationship_rank names a second argument, but the lookup reads the first one only, so the
  // rank is the one towards the player whatever is passed as other.
  static constexpr Field kValues[] = {
      {"get_health", "actor", "health", "number", "Health points.", ""},
      {"get_cash", "actor", "cash", "number", "Cash the ped carries (GET_PED_MONEY).", ""},
      {"get_mood", "actor", "mood", "string", "The actor's current mood.", ""},
      {"get_group", "actor", "group", "string", "Relationship group name (COP, GANG_1, CIVMALE...).", ""},
      {"get_relationship_rank", "actor, other", "relationshipRank", "number",
       "Glenmoor-style rank -4 (enemy) .. 4 (companion), towards the player.", ""},
      {"get_relationship_group", "actor", "relationshipGroup", "string",
       "The game relationship group the actor belongs to (COP, CIVMALE, GANG_1, ...).",
       "{{ get_relationship_group(npc.UUID) }}"},
      {"get_relationship_group_meaning", "actor", "relationshipGroupMeaning", "string",
       "What the actor's relationship group means, in words.", ""},
      {"get_game_label", "actor", "gameLabel", "string",
       "The game's generic label for them (Local, Police Officer, ...).", ""},
  };
  for (const Field& f : kValues) deco(A, f.name, f.args, f.returns, actorValue(f.key), f.description, f.example);

  deco(A, "get_bio", "actor", "string", never(bio), "The character profile text (bio).");
  deco(A, "is_in_group", "actor, group", "bool", never(isInGroup),
       "In that relationship group (Glenmoor's is_in_faction).", "{% if is_in_group(npc.UUID, \"COP\") %}");
  // The alias is looked up at this moment, so this line must stay after the registration of
  // is_in_group; before it, the lookup would give an empty function.
  deco(A, "is_in_faction", "actor, group", "bool", decoratorFunction("is_in_group"),
       "Alias of is_in_group (Glenmoor name).");
  deco(A, "distance_between", "actorA, actorB", "number",
       never([](const List& a) { return distanceBetween(argActor(a, 0), argActor(a, 1)); }),
       "Distance in meters between two actors (either may be \"player\").",
       "{% if distance_between(npc.UUID, player.UUID) < 5 %}");
  deco(A, "distance_to_player", "actor", "number",
       never([](const List& a) { return distanceBetween(argActor(a, 0), "player"); }),
       "Distance to the player in meters.");
  deco(A, "is_hostile_to_actor", "actor, other", "bool", never(hostileToActor),
       "Hostile relationship (only known towards the player).");
  // The argument goes through its number form, so an absent one gives 0.
  deco(A, "units_to_meters", "units", "number", never([](const List& a) { return jValue(jFloat(argOr(a, 0))); }),
       "GTA world units are meters already; returned unchanged (kept for Glenmoor prompts).");
}

// Four of these read keys of the actor object; the others ask the store or the configuration
// directly.
void registerPersistentFunctions() {
  constexpr std::string_view P = "Persistent NPCs";
  deco(P, "is_persisted", "actor", "bool",
       never([](const List& a) { return Value::boolean(npcs::isPersisted(argActor(a, 0))); }),
       "The NPC is a persistent character in this save chain.", "{% if is_persisted(npc.UUID) %}");
  deco(P, "get_persistent_id", "actor", "string", actorValue("cvId"),
       "The NPC's Corvane ID (cv-0007), empty if not persistent.");
  deco(P, "get_persistent_npcs", "", "list", never(persistentNPCs),
       "Every persistent NPC in this save chain: {id, name, dob, label, despawned}.");
  // SaveChain is read inside the lambda, at each call, so the answer follows the configuration in
  // force then and not the one at registration.
  deco(P, "get_save_chain", "", "string", never([](const List&) { return Value::string(C()->SaveChain); }),
       "The save chain persistent NPCs belong to.");
  deco(P, "get_age", "actor", "number", actorValue("age"), "Age in years.");
  deco(P, "get_date_of_birth", "actor", "string", actorValue("dateOfBirth"),
       "Date of birth (YYYY-MM-DD) of a persistent NPC.");
  deco(P, "get_appearance", "actor", "object", actorValue("appearance"),
       "What they look like: description, build, skin, hair, tattoos, clothing, accessories.",
       "{{ get_appearance(npc.UUID).tattoos }}");
}

}  // namespace corvane::templates
