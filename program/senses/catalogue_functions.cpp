// The template functions of the category "Senses": how a person moves, where it stands, what it holds,
// who it is out with, and what the player sees and hears.
#include <cmath>

#include "common/unicode_lower.h"
#include "program/base/port.h"
#include "program/gamedata/runtimedata.h"
#include "program/persona/companions_port.h"
#include "program/senses/catalogue.h"
#include "program/senses/extras.h"
#include "program/senses/world_events.h"
#include "program/templates/actors.h"
#include "program/templates/companions_port.h"
#include "program/templates/decorators.h"
#include "program/templates/function_args.h"

namespace corvane::senses {
namespace {

using templates::List;
using templates::Value;

constexpr double kInteriorSpotReach = 40;
constexpr double kSameVehicleReach = 4;
constexpr double kDefaultSirenRadius = 50;

// An actor argument as the functions see it: the player, or a person of the current snapshot.
struct Actor {
  SnapshotPtr world;         // null before the first snapshot
  bool player = false;       // the text "player"
  const Ped* ped = nullptr;  // the person, when found in the snapshot (lives as long as world)
  std::string id;            // the text given
};

// The snapshot is kept in the result because ped points into it. For the text "player" ped stays
// null, and the functions below read PlayerState instead.
Actor actorOf(const List& args, std::size_t i) {
  Actor a;
  a.id = templates::actorID(templates::argOr(args, i));
  if (a.id == "player") {
    a.world = currentWorld();
    a.player = true;
    return a;
  }
  templates::ResolvedActor resolved = templates::resolveActor(a.id);
  a.world = resolved.world;
  a.ped = resolved.ped;
  return a;
}

Value text(std::string s) { return Value::string(std::move(s)); }

// Needs a snapshot: without a person it reads PlayerState through world, so callers test world
// first. A person with no Int value counts as outside.
bool inside(const Actor& a) {
  if (a.ped) return a.ped->Int && *a.ped->Int > 0;
  return a.world->PlayerState.Interior != 0;
}

Value movementState(const List& args) {
  Actor a = actorOf(args, 0);
  if (!a.world) return text("");
  const Player& me = a.world->PlayerState;
  const std::string& mv = a.ped ? a.ped->MV : me.MV;
  const bool inVehicle = a.ped ? a.ped->Veh : me.Veh;
  // Being in a vehicle wins over the movement itself, except for "boat", which goes on to
  // movementWords for words of its own.
  if (inVehicle && mv != "boat") return text("in a vehicle");
  std::string_view words = templates::movementWords(mv);
  // "unknown" means the state has no words, while an empty text means there is no snapshot to
  // read.
  return text(words.empty() ? "unknown" : std::string(words));
}

Value footing(const List& args) {
  Actor a = actorOf(args, 0);
  if (!a.world) return text("");
  // The order decides: a person in the water is reported so even when an interior is set, and the
  // ground underfoot is asked for only outdoors.
  if (a.ped && a.ped->Wat) return text("in the water");
  if (inside(a)) return text("inside");
  std::string_view words = templates::footingWords(a.ped ? a.ped->Foot : a.world->PlayerState.Foot);
  return text(words.empty() ? "unknown" : std::string(words));
}

Value interiorName(const List& args) {
  Actor a = actorOf(args, 0);
  // The test of world must come first, because inside reads through it.
  if (!a.world || !inside(a)) return text("");
  const double x = a.ped ? a.ped->X : a.world->PlayerState.X, y = a.ped ? a.ped->Y : a.world->PlayerState.Y;
  // The name comes from the first spot found within 40 of the actor's own position; with none that
  // close the answer is the general "a building".
  auto spots = spotsNear(1, {}, x, y, kInteriorSpotReach);
  return text(spots.empty() ? "a building" : spots[0].Name);
}

Value weaponInHand(const List& args) {
  Actor a = actorOf(args, 0);
  if (!a.world) return text("");
  if (a.player) return text(weaponText(a.world->PlayerState.Wpn));
  if (!a.ped) return text("");
  std::string weapon = weaponText(a.ped->Wpn);
  // A person flagged as armed whose weapon has no words still gets an answer; the player's weapon
  // above has no such fallback.
  if (weapon.empty() && a.ped->Armed) weapon = "a weapon";
  return text(std::move(weapon));
}

Value vehicleClass(const List& args) {
  Actor a = actorOf(args, 0);
  if (!a.world) return text("");
  const auto& table = vehicleTable();
  // The model name goes through normKey before the lookup; a model that is not in the table gives
  // an empty text.
  auto it = table.find(normKey(a.ped ? a.ped->VMK : a.world->PlayerState.VMK));
  return text(it == table.end() ? std::string() : lowerText(it->second.Class));
}

Value companionsOfActor(const List& args) {
  Actor a = actorOf(args, 0);
  if (!a.world) return text("");
  // The id of the person found is used rather than the text given, as the text may have been
  // resolved to a person by other means.
  const std::string id = a.ped ? a.ped->ID : a.id;
  auto& company = portOf<templates::CompanionsPort>();
  std::string out;
  for (const std::string& other : company->companionsOf(*a.world, id)) {
    std::string name = company->otherFor(id, other);
    // A companion without a name or look to show is skipped before the separator is added, so the
    // list has no empty places.
    if (name.empty()) continue;
    out += (out.empty() ? "" : ", ") + name;
  }
  return text(std::move(out));
}

Value isArmed(const List& args) {
  Actor a = actorOf(args, 0);
  if (!a.world) return Value::boolean(false);
  if (a.player) return Value::boolean(a.world->PlayerState.Armed);
  // A person who is not in the snapshot counts as unarmed.
  return Value::boolean(a.ped && a.ped->Armed);
}

Value playerAimingAt(const List& args) {
  Actor a = actorOf(args, 0);
  // The text "player" gives false, because ped is null for it.
  return Value::boolean(a.world && a.ped && a.world->PlayerState.Aim == a.ped->ID);
}

Value vehiclePassengers(const List& args) {
  Actor a = actorOf(args, 0);
  if (!a.world) return Value::integer(0);
  if (a.player) {
    const auto& info = a.world->PlayerState.VInfo;
    // For the player the count comes ready in VInfo, and is 0 when there is none.
    return Value::integer(info ? info->Pax : 0);
  }
  // For a person the count is made by hand: all people in a vehicle of the same model within 4 of
  // this person. The person is at distance 0 from themselves and so is included, which gives a
  // lone driver 1.
  if (!a.ped || !a.ped->Veh) return Value::integer(0);
  std::int64_t count = 0;
  for (const Ped& p : a.world->Peds)
    if (p.Veh && p.VMK == a.ped->VMK && distance2(p.X, p.Y, a.ped->X, a.ped->Y) <= kSameVehicleReach) ++count;
  return Value::integer(count);
}

// Both must be found as people, so "player" on either side gives false. Only the ids are passed
// on, so it does no harm if the two lookups took different snapshots.
Value isWith(const List& args) {
  Actor a = actorOf(args, 0), b = actorOf(args, 1);
  if (!a.ped || !b.ped) return Value::boolean(false);
  return Value::boolean(portOf<persona::CompanionsPort>()->isTogether(a.ped->ID, b.ped->ID));
}

Value sirenNear(const List& args) {
  SnapshotPtr world = currentWorld();
  if (!world) return Value::boolean(false);
  double radius = templates::jFloat(templates::argOr(args, 0));
  // Written as a negated test so that not-a-number falls back to 50 too, along with zero and
  // negative values.
  if (!(radius > 0)) radius = kDefaultSirenRadius;
  const Player& me = world->PlayerState;
  for (const VehInfo& v : world->Vehs)
    if (v.Siren && distance2(v.X, v.Y, me.X, me.Y) <= radius) return Value::boolean(true);
  return Value::boolean(false);
}

Value playerLookingAt(const List&) {
  SnapshotPtr world = currentWorld();
  return text(lookText(world.get()));
}

Value radioStation(const List&) {
  SnapshotPtr world = currentWorld();
  // On foot the answer is empty even if a station number is still set; number 0 gives an empty
  // text as well.
  if (!world || !world->PlayerState.Veh || world->PlayerState.Radio == 0) return text("");
  return text(radioName(world->PlayerState.Radio));
}

}  // namespace

// The parameter list given for each function must follow the indexes its code reads: is_with takes
// actor from place 0 and other from place 1, and siren_near takes its radius from place 0. The two
// functions without parameters ignore their list.
void registerSenseFunctions() {
  using templates::deco;
  using templates::never;
  constexpr std::string_view S = "Senses";
  deco(S, "movement_state", "actor", "string", never(movementState),
       "How they're moving: walking, running, sprinting, standing still, swimming, climbing, falling, in a vehicle.");
  deco(S, "footing", "actor", "string", never(footing),
       "Where they stand: in the road, on the sidewalk, away from the road, in the water, inside.");
  deco(S, "interior_name", "actor", "string", never(interiorName), "The shop or venue they're inside, or empty.");
  deco(S, "weapon_in_hand", "actor", "string", never(weaponInHand), "The weapon they hold, or empty.");
  deco(S, "vehicle_class", "actor", "string", never(vehicleClass),
       "What kind of vehicle they're in (from the game's vehicle data), or empty.");
  deco(S, "companions_of", "actor", "string", never(companionsOfActor),
       "The people they're out with (names or looks), comma separated.");
  deco(S, "is_armed", "actor", "bool", never(isArmed), "Holding a weapon right now.");
  deco(S, "player_aiming_at", "actor", "bool", never(playerAimingAt), "The player is aiming at them.");
  deco(S, "vehicle_passengers", "actor", "number", never(vehiclePassengers),
       "How many people are in the vehicle they're in (0 = not in one).");
  deco(S, "is_with", "actor, other", "bool", never(isWith),
       "The two are out together (a couple, friends, family; or riding together).");
  deco(S, "siren_near", "radius", "bool", never(sirenNear),
       "A vehicle with its siren on is within this many metres of the player.");
  deco(S, "player_looking_at", "", "string", never(playerLookingAt),
       "What the player's camera points at, in words, or empty.");
  deco(S, "radio_station", "", "string", never(radioStation),
       "The radio station on in the player's vehicle, or empty.");
}

}  // namespace corvane::senses
