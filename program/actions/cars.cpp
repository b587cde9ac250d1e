/*
 * Turns a person's choice of a seat, car or travel action into commands for the game and returns a
 * notice text, empty when there is nothing to tell. The helpers take the world snapshot, the
 * person and the text parameters, find the place or car meant, then send an act verb or hand the
 * trip to a port or a job. Jobs copy what they need, because they outlive the call and its
 * snapshot. DriveToLocation on foot and LeaveInOwnCar also take an on-the-way mark under the store
 * key before their job starts, and give it back if the start fails.
 */
#include "program/actions/cars.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program/actions/act.h"
#include "program/actions/builtins.h"
#include "program/actions/companions_port.h"
#include "program/actions/on_the_way.h"
#include "program/actions/own_car.h"
#include "program/actions/people.h"
#include "program/actions/phone_port.h"
#include "program/actions/run_args.h"
#include "program/actions/vehicles_port.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/events/bus.h"
#include "program/link/commands.h"
#include "program/link/ui_port.h"
#include "program/memory/vehicles_port.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcstore.h"
#include "program/persona/familiarity.h"
#include "program/senses/places.h"

namespace corvane::actions {
namespace {

// Null covers two cases alike: there is no snapshot, or the person isn't in it. Use the pointer
// only while the snapshot is held.
const Ped* pedOf(const SnapshotPtr& world, const npcs::NPC& person) { return world ? world->ped(person.ID) : nullptr; }

// The place a parameter names, or a refusal line for the action ("no place called ...").
std::optional<Place> placeFor(const std::string& action, const std::string& query, const npcs::NPC& person) {
  senses::FoundPlace found = senses::resolvePlace(query, person.ID);
  if (!found.found) {
    // The refusal is recorded here, so a caller that gets nullopt returns an empty notice and adds
    // no message of its own.
    refuse(person, action + ": no place called " + query);
    return std::nullopt;
  }
  return found.place;
}

// A place's height, or the player's when the place has none.
double heightOf(const Place& place, const SnapshotPtr& world) {
  // A Z of exactly 0 means that the height is unknown. With place.Z 0 and the player at 31.5 the
  // result is 31.5; with no snapshot it is 0.
  if (place.Z != 0) return place.Z;
  return world ? world->PlayerState.Z : 0;
}

std::string coordinates(const Place& place, double z) {
  // One decimal and no spaces, since the three numbers travel as a single command argument:
  // 120.26, -45 and 31.5 become "120.3,-45.0,31.5".
  return fmt::format("{:.1f},{:.1f},{:.1f}", place.X, place.Y, z);
}

std::string leaveVehicle(const SnapshotPtr& world, const npcs::NPC& person) {
  const Ped* ped = pedOf(world, person);
  // A companion in the player's car goes through the port, which also takes them into the place
  // the player came to and words the notice. Everyone else, including a person not in the
  // snapshot, gets the plain verb and no notice.
  if (ped && ped->InPV && isCompanion(person)) return portOf<CompanionsPort>()->followerArrives(person);
  act(ActVerb::LeaveVehicle, "", "", person);
  return {};
}

std::string changeDestination(const npcs::NPC& person, const Params& params) {
  // The gate comes before the lookup, so an unasked change never touches the player's map. The
  // refusal text spells out the 3 minutes by hand; change it together with kAskedRecently.
  if (!portOf<PhonePort>()->playerAskedRecently(person.ID, kAskedRecently)) {
    refuse(person, "ChangeDestination: skipped (you didn't ask or agree in the last 3 minutes)");
    return {};
  }
  // Kept untrimmed so that the refusal quotes what was asked, while the lookup gets the trimmed
  // text.
  const std::string asked = paramText(params, "place");
  senses::FoundPlace found = senses::resolvePlace(trimSpace(asked), person.ID);
  if (!found.found) {
    refuse(person, "ChangeDestination: no place called \"" + asked + "\" on the map");
    return {};
  }
  const Place& place = found.place;
  // The place's own Z goes out even when it is 0; the player's height is not put in its stead
  // here, unlike in the driving actions.
  if (auto set = npcs::setWaypoint(place.X, place.Y, place.Z); !set) {
    // The waypoint's own refusal already says that the game didn't take it.
    const std::string& why = set.error().message;
    // A reason that already opens with those words only gets the action's name in front. Any other
    // is put in brackets: "no answer" becomes "ChangeDestination: the game didn't take the
    // waypoint (no answer)".
    refuse(person, why.starts_with("the game didn't take the waypoint")
                       ? "ChangeDestination: " + why
                       : "ChangeDestination: the game didn't take the waypoint (" + why + ")");
    return {};
  }
  // Reached only once the waypoint is accepted, so no destination name is noted for a pin that was
  // not set.
  portOf<VehiclesPort>()->noteDestName(place.Name, place.X, place.Y);
  portOf<link::UiPort>()->uiNote("pin", person.Name, "Heading to " + place.Name + ". Waypoint set.");
  return {};
}

std::string driveUsThere(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  auto place = placeFor("DriveUsThere", paramText(params, "place"), person);
  if (!place) return {};
  // Worked out before any waiting, so a height borrowed from the player is the one at the time of
  // asking, not the one where the car stops.
  const std::string where = coordinates(*place, heightOf(*place, world));
  // The swap of seats needs a stopped car. Above a speed of 4 a job waits for the stop; at or
  // below it, or with no snapshot to tell, the verb goes out at once.
  if (world && world->PlayerState.Speed > kStoppedSpeed) {
    auto waiting = startJob("driveUsThere", [person, where](std::stop_token stop) {
      // Sixty looks, 500 ms apart, give the player about 30 seconds to stop. If the car never
      // slows to 4 in that time, the job ends without sending the verb.
      for (int look = 0; look < kDriveUsLooks; ++look) {
        // The sleep comes before the look, because the speed was checked just before the job
        // started. A false result ends the wait with nothing sent.
        if (!clock().sleepFor(kDriveUsStep, stop)) return;
        // Each look needs a fresh snapshot, as the speed in the one passed to the action can't
        // change. A missing snapshot here counts as still moving and the wait goes on.
        SnapshotPtr now = currentWorld();
        if (now && now->PlayerState.Speed <= kStoppedSpeed) {
          act(ActVerb::DriveUs, "", where, person);
          return;
        }
      }
    });
    if (!waiting) {
      // Without the job nobody would watch for the stop, so the player must not be asked to stop
      // the car: this returns before the notify.
      refuse(person, "DriveUsThere: " + waiting.error().message);
      return person.Name + " can't take the wheel now: " + waiting.error().message;
    }
    notify(person.Name + " will take the wheel: stop the car");
    return person.Name + " is taking the wheel to " + place->Name;
  }
  act(ActVerb::DriveUs, "", where, person);
  return person.Name + " is driving you to " + place->Name;
}

std::string goToNearestCar(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  const Ped* ped = pedOf(world, person);
  // A ped can only come from a snapshot, so past this check world is not null and may be
  // dereferenced below.
  if (!ped) return {};
  // The false asks for cars without a driver, and 40 is the reach in metres around the person.
  // When no car is found, the action ends quietly with no refusal.
  auto car = persona::nearestCar(*world, false, 40, *ped);
  if (!car) return {};
  act(ActVerb::TakeCar, car->ID, paramText(params, "pace"), person);
  return {};
}

std::string hijackNearestCar(const SnapshotPtr& world, const npcs::NPC& person) {
  const Ped* ped = pedOf(world, person);
  if (!ped) return {};
  // The true asks for cars that someone drives, within 30 metres. The driver found here becomes
  // the target of the event below.
  auto car = persona::nearestCar(*world, true, 30, *ped);
  if (!car) return {};
  act(ActVerb::JackCar, car->ID, "", person);
  // Runs apart from the action, so the id, name and driver are copied rather than read through the
  // snapshot's car. The event tells of the attempt: it follows the sending of the verb, not the
  // taking of the car.
  runInBackground("carjacking", [id = person.ID, name = person.Name, driver = car->Drv](std::stop_token) {
    const std::string driverName = npcs::npcName(driver);
    events::emitEvent({.Type = "carjacking",
                       .Data = Json{{"driver", driverName}},
                       .Originator = id,
                       .Target = driver,
                       .Text = name + " is carjacking " + driverName,
                       .Importance = 4,
                       .ShortLived = true});
  });
  return {};
}

std::string goToLocation(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  auto place = placeFor("GoToLocation", paramText(params, "place"), person);
  if (!place) return {};
  const std::string how = portOf<VehiclesPort>()->travel(false, place->X, place->Y, heightOf(*place, world), person);
  // The port decides between walking and fetching a car and answers in words. This comparison is
  // exact, so if the port's wording changes, the notice falls back to "is heading to" even when a
  // car is fetched.
  if (how == "getting their car") return person.Name + " gets their car to go to " + place->Name;
  return person.Name + " is heading to " + place->Name;
}

std::string driveToLocation(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  auto place = placeFor("DriveToLocation", paramText(params, "place"), person);
  if (!place) return {};
  const double z = heightOf(*place, world);
  const Ped* ped = pedOf(world, person);
  // Only a person seen on foot needs a car fetched. One who sits in a vehicle, or isn't in the
  // snapshot, goes straight to driveParkWalk, which can still fail with a reason.
  if (!ped || ped->Veh) {
    // WalkIn makes the trip end inside the place instead of at the parked car.
    if (auto driving =
            portOf<VehiclesPort>()->driveParkWalk(person, place->Name, AfterParking::WalkIn, place->X, place->Y, z);
        !driving) {
      publish("action", person.Name, "DriveToLocation: " + driving.error().message);
      return person.Name + " can't drive to " + place->Name + " now: " + driving.error().message;
    }
    return person.Name + " is driving to " + place->Name;
  }
  // The mark keeps a second request from starting a second trip. When it can't be taken, the whole
  // job start below is skipped, and the person still gets the "gets their car" notice.
  if (markOnTheWay(storeKey(person)))
    if (auto going = startJob("fetchOwnCarAndDrive",
                              [x = place->X, y = place->Y, z, person](std::stop_token) {
                                // The height was fixed before the job started; the job works on
                                // copies and doesn't look at the action's snapshot again.
                                portOf<VehiclesPort>()->fetchOwnCarAndDrive(x, y, z, person);
                              });
        !going) {
      // The job never ran, so nothing else would lift the mark taken above, and later trips under
      // this store key would be held back.
      clearOnTheWay(storeKey(person));
      refuse(person, "DriveToLocation: " + going.error().message);
      return person.Name + " can't go for their car now: " + going.error().message;
    }
  return person.Name + " gets their car to drive to " + place->Name;
}

// The riders named in "with", at most three, in the order named.
std::vector<std::pair<std::string, std::string>> ridersOf(const SnapshotPtr& world, const npcs::NPC& person,
                                                          const std::string& with) {
  std::vector<std::pair<std::string, std::string>> riders;  // entity id, name
  std::string_view rest = with;
  // Takes one comma-separated piece per turn. "Cook, me, tall man" gives "cook", then "me", which
  // is skipped, then "tall man"; after the last piece rest is empty and the loop ends. Empty
  // pieces, as in "cook,,", are passed over.
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    // With no comma left, find returns npos and substr then takes the whole remainder.
    std::string_view piece = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::string wanted = lowerAscii(trimSpace(piece));
    // Words for the player are dropped before the search, so that "me" isn't matched against the
    // description of some passer-by. The text is already in lower case, so "Me" is caught too.
    if (wanted.empty() || wanted == "me" || wanted == "player" || wanted == "you") continue;
    auto found = findPedByDescription(world.get(), person.ID, wanted);
    // A rider must be free to walk to the car: not the driver themselves, not in a vehicle,
    // fighting, dead, or already with the player. Once three are chosen, further names are ignored
    // rather than replacing earlier ones.
    if (!found || found->ID == person.ID || found->Veh || found->Combat || found->Dead || found->Follower ||
        found->Guard || riders.size() >= kMostRiders)
      continue;
    // Named twice, one seat.
    if (std::any_of(riders.begin(), riders.end(), [&](const auto& r) { return r.first == found->ID; })) continue;
    // People without a store record can't come along.
    auto record = npcs::getNPC(found->ID);
    if (!record) continue;
    const npcs::NPC copy = npcs::npcSnapshot(found->ID);
    // The flags tested above come from the world snapshot, while this asks about the stored
    // person. Both have to agree that the rider is not a companion.
    if (isCompanion(copy)) continue;
    riders.emplace_back(found->ID, npcs::npcName(found->ID));
  }
  return riders;
}

std::string leaveInOwnCarRun(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  auto place = placeFor("LeaveInOwnCar", paramText(params, "place"), person);
  if (!place) return {};
  const Ped* ped = pedOf(world, person);
  // Someone tied to the player must not drive off alone. The tests cover the follower and guard
  // flags, a car that is following, and a ride in progress; they apply only to a person found in
  // the snapshot. Note the two kinds of key: carFollowing takes the entity ID, inRide the store
  // key.
  if (ped && (ped->Follower || ped->Guard || portOf<memory::VehiclesPort>()->carFollowing(person.ID) ||
              portOf<VehiclesPort>()->inRide(storeKey(person)))) {
    refuse(person, "LeaveInOwnCar: " + person.Name + " is with you (a companion or a ride), stays");
    return {};
  }
  // Chosen once, before the job starts, so the people named in the notice are the same ones that
  // the job takes along.
  const auto riders = ridersOf(world, person, paramText(params, "with"));
  // A person already on the way keeps their first trip. This ends without a notice, whereas
  // DriveToLocation repeats its own.
  if (!markOnTheWay(storeKey(person))) return {};
  // The ids go into the job and the names into the notice, both in the order in which the riders
  // were named.
  std::vector<std::string> ids, names;
  for (const auto& [id, name] : riders) {
    ids.push_back(id);
    names.push_back(name);
  }
  const double z = heightOf(*place, world);
  if (auto leaving = startJob(
          "leaveInOwnCar",
          [ids, z, person, where = *place](std::stop_token stop) { leaveInOwnCar(ids, z, person, where, stop); });
      !leaving) {
    // As the job never started, the mark must be lifted here or the person could not leave later.
    clearOnTheWay(storeKey(person));
    refuse(person, "LeaveInOwnCar: " + leaving.error().message);
    return person.Name + " can't leave now: " + leaving.error().message;
  }
  if (!names.empty()) {
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return person.Name + " heads to their car with " + joined + " to go to " + place->Name;
  }
  return person.Name + " heads to their car to go to " + place->Name;
}

}  // namespace

// Binds each action to its record. The keys in a record's JSON text are the ones that its run
// reads ("place", "with", "pace", "seat"), so rename them in both places. Functions that take
// world, person and params are passed directly; the others are wrapped in a lambda that drops what
// they don't use.
void addCarActions() {
  addBuiltin(
      BuiltinAction::SwitchSeat,
      builtinRecord(
          "Movement",
          "Move to another passenger seat in the car you're in (front, back), e.g. to make room or sit "
          "next to someone.",
          "in a vehicle", "SET_PED_INTO_VEHICLE into a free passenger seat of the same car",
          [](const SnapshotPtr&, const npcs::NPC& person, const Params& params) {
            // The seat goes on as text, with no check of its number here; empty is a valid choice
            // and means the next free passenger seat.
            act(ActVerb::SwitchSeat, "", trimSpace(paramText(params, "seat")), person);
            return std::string();
          },
          false,
          R"json({"seat": "optional: 0 front passenger, 1 and 2 the back seats; empty = the next free passenger seat"})json"));
  addBuiltin(BuiltinAction::TakeDriverSeat,
             builtinRecord("Movement",
                           "Slide over into the driver's seat of the car you're in (when nobody is driving), to take "
                           "the wheel.",
                           "in a vehicle, not driving",
                           "TASK_SHUFFLE_TO_NEXT_VEHICLE_SEAT from the front passenger seat, else SET_PED_INTO_VEHICLE "
                           "seat -1",
                           [](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                             act(ActVerb::ToDriver, "", "", person);
                             return std::string();
                           }));
  addBuiltin(
      BuiltinAction::LeaveVehicle,
      builtinRecord("Movement", "Get out of the car (or any vehicle) you're in. If you're driving, you stop first.",
                    "in a vehicle", "leaves the vehicle",
                    [](const SnapshotPtr& world, const npcs::NPC& person, const Params&) {
                      return leaveVehicle(world, person);
                    }));
  addBuiltin(BuiltinAction::ChangeDestination,
             builtinRecord(
                 "Rides",
                 "Riding with the player while THEY drive: put the place on their map/GPS (\"put it in the "
                 "GPS\", \"put the destination in\", \"where is it?\", \"give me directions\", or they agreed "
                 "to take you there). They keep driving; you just set where to.",
                 "riding in the player's car while they drive, after they asked or agreed",
                 "the player's map waypoint is set to that place",
                 [](const SnapshotPtr&, const npcs::NPC& person, const Params& params) {
                   return changeDestination(person, params);
                 },
                 false, R"json({"place": "where to go instead: a business, landmark, street or district"})json"));
  addBuiltin(BuiltinAction::DriveUsThere,
             builtinRecord("Movement",
                           "You're riding in the player's car: take the wheel and drive the two of you there (when it "
                           "makes sense: they asked you to, they're hurt or drunk, you know the way).",
                           "riding in the player's car",
                           "once the car has stopped: you and the player swap seats (SET_PED_INTO_VEHICLE), then you "
                           "drive there",
                           driveUsThere, true,
                           R"json({"place": "a place name: a business, landmark, street or district"})json"));
  addBuiltin(BuiltinAction::UseOwnCar,
             builtinRecord(
                 "Movement",
                 "Go to your own car (it's parked nearby) and get in at the wheel, so you can drive (with the "
                 "player riding along, when they asked to take your car).",
                 "on foot, not fighting",
                 "your own car (model, colour, plate) is brought to the nearest road; you walk over and get "
                 "in. If it can't be, you say why",
                 [](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                   // Bringing the car in waits for the game for many seconds: a job.
                   if (auto going = startJob("useOwnCar", [person](std::stop_token) { useOwnCar(person); }); !going) {
                     refuse(person, "UseOwnCar: " + going.error().message);
                     return person.Name + " can't go to their car now: " + going.error().message;
                   }
                   // Empty because the outcome isn't known yet: the job is still running when this
                   // returns.
                   return std::string();
                 }));
  addBuiltin(
      BuiltinAction::GoToNearestCar,
      builtinRecord("Movement",
                    "Walk to the nearest empty car that ISN'T yours and get in the driver's seat (taking it). For "
                    "your own car use UseOwnCar.",
                    "on foot, an empty car close by", "TASK_ENTER_VEHICLE on the closest empty vehicle within 40 m",
                    goToNearestCar, true, R"json({"pace": "walk or run"})json"));
  addBuiltin(BuiltinAction::HijackNearestCar,
             builtinRecord(
                 "Crime", "Carjack: run to the nearest car someone is driving, pull them out and take it.",
                 "on foot, someone driving close by",
                 "TASK_ENTER_VEHICLE with jacking on the closest occupied vehicle within 30 m",
                 [](const SnapshotPtr& world, const npcs::NPC& person, const Params&) {
                   return hijackNearestCar(world, person);
                 },
                 true));
  addBuiltin(BuiltinAction::GoToLocation,
             builtinRecord("Movement",
                           "Go to a place (when you decide or agree to go somewhere): you walk there, or get your own "
                           "car if it's far.",
                           "on foot, not fighting",
                           "walks; over 250 m their own car is spawned next to them and they drive", goToLocation, true,
                           R"json({"place": "a place name: a business, landmark, street or district"})json"));
  addBuiltin(BuiltinAction::DriveToLocation,
             builtinRecord("Movement",
                           "Drive yourself to a place, in the car you're in or your own car (it's brought to the road "
                           "next to you). NOT when you're riding in the player's car: then the player drives (use "
                           "ChangeDestination to put it on their GPS).",
                           "not fighting, not riding in the player's car",
                           "their own car (spawned) or the one they're in, then drives", driveToLocation, true,
                           R"json({"place": "a place name: a business, landmark, street or district"})json"));
  addBuiltin(
      BuiltinAction::LeaveInOwnCar,
      builtinRecord(
          "Movement",
          "Leave for a place in your own car: you walk to your car (brought to the road next to you), "
          "get in at the wheel and drive off there. For when you decide or agree to go somewhere, e.g. "
          "people here talking about heading out somewhere together. Anyone named in 'with' rides "
          "along.",
          "on foot, not fighting, not the player's companion",
          "their own car (model, colour, plate) on the nearest road; they get in and drive to the "
          "place, park and walk in; the people named get in as passengers and walk in with them",
          leaveInOwnCarRun, false,
          R"json({"place": "where you're going: a business, landmark, street or district", "with": "optional: who here goes with you (names, comma-separated); they ride in your car"})json"));
}

}  // namespace corvane::actions
