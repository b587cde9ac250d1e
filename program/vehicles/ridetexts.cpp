/*
 * Carries out the ride actions a person can take and puts rides and nearby cars into words for
 * that person. An action resolves its place, passenger or car first, then goes to startRide,
 * changes the running ride under ridesLock, or sends a game command; several refusals are
 * published to the feed under the person's name. Car IDs such as C1 come from carsAroundText,
 * which stores the list that carByRef later reads, so an ID has meaning only after a listing for
 * the same key. The note functions read the world snapshot and the ride store to tell a person
 * what they are in the middle of. onHopIn moves its waiting into a job, because the player may
 * take several seconds to sit down.
 */
#include "program/vehicles/ridetexts.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/actions/builtins.h"
#include "program/actions/people.h"
#include "program/actions/run_args.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/commands.h"
#include "program/memory/memory_store.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/schedule.h"
#include "program/senses/places.h"
#include "program/vehicles/carown.h"
#include "program/vehicles/drive.h"
#include "program/vehicles/rides.h"
#include "program/vehicles/wheel.h"

namespace corvane::vehicles {
namespace {

using wheel::flat;

using namespace std::chrono_literals;

// One line of a person's car list. V is a copy of the car as it was when listed, so its position
// and driver may have changed by the time the ID is used.
struct CarRef {
  std::string ID, Label;
  VehInfo V;
};
// Keeps the last list shown to each person, so C2 can mean a different car for two people. A new
// listing replaces the person's whole list.
struct CarRefs {
  std::mutex mutex;  // carRefsLock: guards lists
  std::unordered_map<std::string, std::vector<CarRef>> lists;
};
CarRefs& carRefs() { return part<CarRefs>(); }

// Turns the lookup's found flag into an optional, so callers can pass "no such place" straight on
// as a ride without a destination.
std::optional<Place> placeOf(std::string_view name, std::string_view actor) {
  senses::FoundPlace found = senses::resolvePlace(name, actor);
  if (!found.found) return std::nullopt;
  return found.place;
}

// Only publishes the reason; the caller still has to return by itself.
void refuse(const npcs::NPC& person, const std::string& text) { publish("action", person.Name, text); }

// A ride that could not start for want of room (or because the program stops) is told to the player as
// the action's notice: it is no error of the request that the feed line alone would explain.
std::string refusedNotice(const Error& error) {
  const std::string_view text = error.message;
  // Compared by ending, so a message with other words in front of the job error still counts. Any
  // other refusal gives an empty string and leaves the feed line to speak for itself.
  return text.ends_with(kJobsFull) || text.ends_with(kJobsStopping) ? error.message : std::string();
}

std::string giveRide(const SnapshotPtr&, const npcs::NPC& person, const actions::Params& params) {
  const std::string asked(trimSpace(actions::paramText(params, "destination")));
  std::optional<Place> dest;
  // Empty or "map" (in any case) leaves dest unset. A name that can't be resolved does the same,
  // so the ride starts without a destination instead of being refused, unlike in giveRideToPerson.
  if (!asked.empty() && lowerAscii(asked) != "map") dest = placeOf(asked, person.ID);
  auto started = startRide(person, "player", dest, "asked in person");
  if (!started) {
    refuse(person, "GiveRide: " + started.error().message);
    return refusedNotice(started.error());
  }
  return *started;
}

std::string giveRideToPerson(const SnapshotPtr& world, const npcs::NPC& person, const actions::Params& params) {
  const std::string who = actions::paramText(params, "passenger");
  // The description is matched against the people in the snapshot from this person's side; the
  // ride is then started with the matched ID, not with the words used.
  auto found = actions::findPedByDescription(world.get(), person.ID, lowerAscii(who));
  if (!found) {
    refuse(person, "GiveRideToPerson: nobody here like " + who);
    return {};
  }
  const std::string where = actions::paramText(params, "destination");
  auto place = placeOf(where, person.ID);
  if (!place) {
    refuse(person, "GiveRideToPerson: no place called " + where);
    return {};
  }
  npcs::getNPC(found->ID);
  auto started = startRide(person, found->ID, place, "offered");
  if (!started) {
    refuse(person, "GiveRideToPerson: " + started.error().message);
    return refusedNotice(started.error());
  }
  return {};
}

std::string getInCar(const SnapshotPtr& world, const npcs::NPC& person, const actions::Params& params) {
  const std::string ref = actions::paramText(params, "car");
  const std::string key = actions::storeKey(person);
  auto car = carByRef(key, ref);
  // Looks in the list the person last saw before making a new one, so that "C2" still means the
  // car they were shown. Without a match, carsAroundText is called just to store a fresh list, and
  // the lookup is tried once more.
  if (!car || car->ID.empty()) {
    carsAroundText(person.ID);
    car = carByRef(key, ref);
  }
  if (!car || car->ID.empty()) {
    refuse(person, "GetInCar: no car " + ref);
    return {};
  }
  std::string who = person.ID;
  const std::string asked = lowerAscii(trimSpace(actions::paramText(params, "who")));
  // The person gets in themselves by default. A description that fits nobody also leaves it so,
  // without a refusal.
  if (!asked.empty() && asked != "me" && asked != "myself" && asked != "i")
    if (auto other = actions::findPedByDescription(world.get(), person.ID, asked)) who = other->ID;
  sendCmd(cmd::act(ActVerb::RideIn, who, car->ID, ""));
  return {};
}

std::string setRideDestination(const SnapshotPtr& world, const npcs::NPC& person, const actions::Params& params) {
  const std::string asked(trimSpace(actions::paramText(params, "place")));
  auto place = placeOf(asked, person.ID);
  if (!place) {
    refuse(person, "SetRideDestination: no place called " + asked);
    return {};
  }
  if (place->Z == 0 && world) place->Z = world->PlayerState.Z;
  // A running ride is redirected in place, so the passenger and the loop stay as they are. Without
  // one, a new ride starts with own set, as the driver's trip that the player joins.
  if (RidePtr ride = activeRide(actions::storeKey(person))) {
    std::lock_guard lock(ridesLock());
    // All destination fields change under one lock, so a reader holding it never sees the new
    // coordinates with the old name.
    ride->DX = place->X, ride->DY = place->Y, ride->DZ = place->Z, ride->HasDest = true, ride->DestName = place->Name;
    // Back to its initial value, as in a fresh ride, so the time kept for the old destination
    // doesn't carry over to the new one.
    ride->lastCmd = {};
    // Only a ride that was waiting for a destination moves on. One still in "car" or "coming"
    // keeps its state, since the pickup has yet to happen, and just gets the new target.
    if (ride->State == "where_to" || ride->State == "boarding") ride->State = "driving";
  } else {
    if (!startRide(person, "player", place, "they set off for " + place->Name, "", true)) return {};
  }
  (void)npcs::setWaypoint(place->X, place->Y, place->Z);
  return person.Name + " is driving you to " + place->Name;
}

}  // namespace

// Asks the game and blocks until the reply, the timeout or the program's stop. A missing or
// unreadable reply gives a default Waypoint, not an error, so check active before using the
// coordinates.
Waypoint waypointNow() {
  // The wait ends with the program, so that a loop asking as the program stops does not hold it up.
  auto line =
      request([](std::string_view req) { return cmd::wpGet(req); }, kReplyTimeout, Program::current().stopToken());
  if (!line) return {};
  auto reply = parseReply<WpGetReply>(*line);
  if (!reply) return {};
  return {reply->Active, reply->X, reply->Y, reply->Z};
}

// Picks where the person would be heading anyway: first what their schedule says for this hour,
// then a home entry of their usual day. Either must be more than 150 m from the player, or the
// trip would hardly be worth a drive; nullopt when neither qualifies.
std::optional<Place> ownDestination(const npcs::NPC& npc) {
  auto world = currentWorld();
  if (!world) return std::nullopt;
  const Player& pl = world->PlayerState;
  const GameClock& gc = world->Clock;
  // Coordinates of 0, 0 mean "not set" and never count as far.
  auto far = [&](double x, double y) { return (x != 0 || y != 0) && flat(x, y, pl.X, pl.Y) > 150; };
  // The schedule takes the hour as a fraction: 14:30 becomes 14 + 30/60 = 14.5.
  if (auto now =
          npcs::scheduleNow(static_cast<int>(gc.DOW), static_cast<double>(gc.H) + static_cast<double>(gc.M) / 60, npc);
      now && !now->LocationName.empty()) {
    double x = now->LocationCoords[0], y = now->LocationCoords[1], z = now->LocationCoords[2];
    // A schedule entry may carry a name without coordinates; the name is then looked up. If that
    // fails too, x and y stay 0 and far rejects the entry.
    if (x == 0 && y == 0)
      if (auto p = placeOf(now->LocationName, npc.ID)) x = p->X, y = p->Y, z = p->Z;
    if (far(x, y)) {
      Place out;
      out.X = x, out.Y = y, out.Z = z, out.Name = now->LocationName;
      return out;
    }
  }
  for (const npcs::ScheduleItem& item : npcs::usualDay(npc)) {
    if (item.Category != "home" || item.LocationName.empty()) continue;
    // Home entries get no lookup by name, so one without coordinates is passed over here.
    if (!far(item.LocationCoords[0], item.LocationCoords[1])) continue;
    Place out;
    out.X = item.LocationCoords[0], out.Y = item.LocationCoords[1], out.Z = item.LocationCoords[2];
    out.Name = item.LocationName;
    return out;
  }
  return std::nullopt;
}

// Falls back to "a car" for an unknown model or an empty name, so the result always fits into a
// sentence.
std::string vehicleName(std::string_view modelKey) {
  const auto& table = vehicleTable();
  if (auto it = table.find(normKey(modelKey)); it != table.end() && !it->second.Name.empty()) return it->second.Name;
  return "a car";
}

// Lists the cars within 40 m of the person and remembers the list for carByRef. If the person
// isn't in the snapshot it returns early, and the earlier list stays in place.
std::string carsAroundText(std::string_view pedID) {
  auto world = currentWorld();
  const Ped* ped = world ? world->ped(pedID) : nullptr;
  if (!ped) return {};
  const npcs::NPC npc = npcs::npcSnapshot(pedID);
  const std::string own = ownCarEnt(npc);
  std::vector<CarRef> list;
  for (const VehInfo& v : world->Vehs) {
    if (v.ID.empty()) continue;
    const double d = flat(v.X, v.Y, ped->X, ped->Y);
    if (d > 40) continue;
    const std::string name = vehicleName(v.MK);
    std::string label;
    // The first match wins: the person's own car is called that even when someone is driving it,
    // and the player's car comes before the general "driving" and "parked" labels.
    if (!own.empty() && v.ID == own) label = "your own car (" + name + ")";
    else if (v.Mine) label = npcs::playerName() + "'s car (" + name + ")";
    else if (!v.Drv.empty()) label = name + ", " + npcs::npcName(v.Drv) + " driving";
    else label = name + ", parked";
    // The ID is the size before adding plus one, so the first car is C1. A line reads like "- C1:
    // <name>, parked, 12 m".
    list.push_back({fmt::format("C{}", list.size() + 1), fmt::format("{}, {:.0f} m", label, d), v});
    // Stops at the first six in snapshot order. Nothing here sorts by distance, so a nearer car
    // further down the snapshot can be left out.
    if (list.size() == 6) break;
  }
  std::string text;
  for (const CarRef& c : list) text += fmt::format("- {}: {}\n", c.ID, c.Label);
  {
    auto& refs = carRefs();
    std::lock_guard lock(refs.mutex);
    // The move empties list, so the text has to be built before this. A person without a Key is
    // stored under the ped ID, and an empty list also replaces the old one.
    refs.lists[npc.Key.empty() ? std::string(pedID) : npc.Key] = std::move(list);
  }
  return std::string(trimSpace(text));
}

// Finds a car in the list last stored for the key, ignoring case and outer spaces: " c2" matches
// C2. Gives nullopt without a list or a match; the result is a copy, usable after the lock is
// released.
std::optional<VehInfo> carByRef(std::string_view key, std::string_view ref) {
  const std::string want = lowerAscii(trimSpace(ref));
  auto& refs = carRefs();
  std::lock_guard lock(refs.mutex);
  auto it = refs.lists.find(std::string(key));
  if (it == refs.lists.end()) return std::nullopt;
  for (const CarRef& c : it->second)
    if (lowerAscii(c.ID) == want) return c.V;
  return std::nullopt;
}

// Tells a driver how their own ride stands, as a single note, or none without a running ride. The
// wording follows the state, so that the person neither asks for a known destination nor claims to
// have arrived too early.
std::vector<std::string> rideNote(std::string_view key) {
  RidePtr ride = activeRide(key);
  if (!ride) return {};
  auto world = currentWorld();
  // Taken after activeRide has returned: ridesLock is a plain mutex that also guards the store,
  // and locking it twice on one thread would hang.
  std::lock_guard lock(ridesLock());
  const Ride& r = *ride;
  const Ped* ped = world ? world->ped(r.Driver) : nullptr;
  // A ride in "driving" with no destination name skips this and gets the general sentence at the
  // end.
  if (r.State == "driving" && !r.DestName.empty()) {
    std::string part;
    if (ped)
      part = " It's " +
             proximityText(trafficAround(world.get(), r.Driver, ped->X, ped->Y), flat(ped->X, ped->Y, r.DX, r.DY)) +
             "; you'll park on the street nearby, not drive up to the door.";
    return {
        fmt::format("You're driving {} to {} right now (you know the way).{} If they want to go somewhere else, use "
                    "SetRideDestination.",
                    r.PassName, r.DestName, part)};
  }
  if (r.State == "where_to" || r.State == "boarding")
    return {
        fmt::format("{} is in your car as your passenger and you haven't settled where you're going yet: ask, or pick "
                    "where you're headed (SetRideDestination).",
                    r.PassName)};
  // Filled only while the player is still waiting to be picked up. If the driver isn't in the
  // snapshot there is no distance to give, so the note just says they are on the way.
  std::string notYet;
  if (r.Passenger == "player" && (r.State == "car" || r.State == "coming") && world) {
    if (ped) {
      const double d = flat(ped->X, ped->Y, world->PlayerState.X, world->PlayerState.Y);
      // The distance is rounded to tens: 137 m gives 13.7, rounds to 14 and reads "about 140 m".
      notYet =
          fmt::format(" You are NOT there yet: you're {}, about {:.0f} m away. Don't say you've arrived or that you're "
                      "right there until you pull up.",
                      ped->Veh ? "driving over" : "still getting into your car", std::round(d / 10) * 10);
    } else {
      notYet = " You are NOT there yet: still on your way. Don't say you've arrived or that you're right there.";
    }
  }
  return {
      fmt::format("You're giving {} a ride{}.{}", r.PassName, r.DestName.empty() ? "" : " to " + r.DestName, notYet)};
}

// Keeps a fellow passenger from proposing other plans during a ride. It applies when the player
// sits in a car without driving and this person is in that car too; the driver gets no note here,
// as rideNote covers them.
std::vector<std::string> travelNote(std::string_view pedID) {
  auto world = currentWorld();
  if (!world) return {};
  const Player& pl = world->PlayerState;
  const Ped* me = world->ped(pedID);
  if (!pl.Veh || pl.Drv || !me || !me->InPV) return {};
  for (const Ped& other : world->Peds) {
    // Looks for the one at the wheel of the player's car, then for a ride running under that
    // person's key.
    if (other.ID == pedID || !other.InPV || !other.Drv) continue;
    RidePtr ride = activeRide(memory::memKey(other.ID));
    if (!ride) continue;
    std::string dest;
    {
      // The name is copied under the lock, so the text below can be built after it is released.
      std::lock_guard lock(ridesLock());
      dest = ride->DestName;
    }
    if (dest.empty()) continue;
    return {
        npcs::npcName(other.ID) + " is driving everyone to " + dest +
        " right now. Stick with that: conversation, catching up, whatever's on your mind is fine, but this isn't the "
        "moment to propose going somewhere else or doing something different - that can wait until you get there."};
  }
  return {};
}

void addRideActions() {
  using actions::BuiltinAction;
  using actions::builtinRecord;
  // The names in each JSON hint must match those the handler reads through paramText, here
  // "destination"; renaming one side alone would leave the handler with no value.
  actions::addBuiltin(
      BuiltinAction::GiveRide,
      builtinRecord(
          "Companion",
          "Give the player a ride in your car: you get in the driver's seat (your own car), wait for them to get "
          "in, then drive where they want (a place they named, or what they mark on the map).",
          "not fighting",
          "own car, waits at the wheel (hurries them every 10 s), drives to the destination or the map waypoint",
          giveRide, false,
          R"~({"destination": "optional: a place name; leave empty and they'll mark it on the map"})~"));
  actions::addBuiltin(
      BuiltinAction::GiveRideToPerson,
      builtinRecord(
          "Social",
          "Drive someone else (not the player) somewhere in your car: you wait at the wheel until they're in, "
          "then drive there.",
          "not fighting, someone else around", "own car, the passenger gets in, drives to the destination",
          giveRideToPerson, false,
          R"~({"passenger": "name or description of who you drive", "destination": "where to: a place name"})~"));
  actions::addBuiltin(
      BuiltinAction::GetInCar,
      builtinRecord("Movement",
                    "Get into a car as a passenger (or tell someone with you to): one of the cars listed under 'Cars "
                    "around'.",
                    "on foot, a car close by", "TASK_ENTER_VEHICLE into a free passenger seat", getInCar, false,
                    R"~({"car": "the ID from 'Cars around' (C1, C2...)", "who": "me, or the name of who gets in"})~"));
  actions::addBuiltin(
      BuiltinAction::SetRideDestination,
      builtinRecord(
          "Rides",
          "You're driving and the player is your passenger: set (or change) where you're driving the two of "
          "you, and go there.",
          "you're driving, the player is in your car",
          "your ride's destination is set and you drive there (TASK_VEHICLE_DRIVE_TO_COORD)", setRideDestination, false,
          R"~({"place": "where you're driving: a business, landmark, street or district (what the passenger asked for, or where you're headed)"})~"));
}

namespace {

// Waits (up to 12 s) for the player to sit in the driver's car, then starts the ride.
void hopInRide(const std::string& driver, std::stop_token stop) {
  // 24 rounds of 500 ms make the 12 s. A round counts once the player is in a vehicle and the
  // driver is in the player's vehicle; a stop ends the wait at once.
  bool in = false;
  for (int i = 0; i < 24 && !in; ++i) {
    if (!clock().sleepFor(500ms, stop) || stop.stop_requested()) return;
    auto world = currentWorld();
    const Ped* ped = world ? world->ped(driver) : nullptr;
    in = world && world->PlayerState.Veh && ped && ped->InPV;
  }
  if (!in) return;
  const npcs::NPC npc = npcs::npcSnapshot(driver);
  // Checked after the wait, since a ride may have begun in the meantime, for example through
  // GiveRide.
  if (npc.Key.empty() || activeRide(npc.Key)) return;
  std::optional<Place> dest;
  // A mark on the map becomes the destination, named from its position because the reply carries
  // coordinates only. Without a mark the ride starts with no destination.
  if (const Waypoint wp = waypointNow(); wp.active) {
    Place p;
    p.X = wp.x, p.Y = wp.y, p.Z = wp.z, p.Name = describeLocation(false, wp.x, wp.y);
    dest = p;
  }
  auto started = startRide(npc, "player", dest, "you got into their car", "", true);
  if (!started) writeSessionLog("ride", npc.Name + ": no ride (" + started.error().message + ")");
}

}  // namespace

// Returns without waiting for the player. The job copies driver, since the caller's string may be
// gone before the wait ends; a job that can't start is only logged.
void onHopIn(const std::string& driver) {
  if (auto waiting = startJob("hopIn", [driver](std::stop_token stop) { hopInRide(driver, stop); }); !waiting)
    writeSessionLog("ride", npcs::npcName(driver) + ": no ride (" + waiting.error().message + ")");
}

}  // namespace corvane::vehicles
