/*
 * Sends a person to their own car, and for a longer trip gets riders aboard, starts the drive and
 * sees the riders out at the end. Both trips ask the vehicles port for a car; a car with an empty
 * ID means there is none, and its note then holds the reason, which is spoken or logged. A trip
 * learns what happened in the game by polling the newest snapshot between sleeps, so each step
 * works on a fresh world. A sleep that returns false ends the trip at once. A lost companion is
 * handled apart from the trips.
 */
#include "program/actions/own_car.h"

#include <fmt/format.h>

#include "program/actions/act.h"
#include "program/actions/companions_port.h"
#include "program/actions/on_the_way.h"
#include "program/actions/run_args.h"
#include "program/actions/vehicles_port.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/ui_port.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/sessionlog/doclog.h"

namespace corvane::actions {
namespace {

// Takes the mark off however the trip ends.
struct OnTheWayMark {
  std::string key;
  // Runs on each early return of leaveInOwnCar and also when a call there throws, so no return
  // needs its own clearing.
  ~OnTheWayMark() { clearOnTheWay(key); }
};

// A null ped, one that the snapshot doesn't hold, counts as not alive, so callers may pass a
// lookup's result straight in.
bool alive(const Ped* ped) { return ped && !ped->Dead; }

void walkThere(const npcs::NPC& person, const std::vector<std::string>& riders, const std::string& dest) {
  act(ActVerb::Goto, "", dest, person);
  for (const auto& rider : riders) sendCmd(cmd::act(ActVerb::Goto, rider, kPlayerId, dest));
}

}  // namespace

// The reasons are matched by their exact text, so they must stay the same as the notes ownCarNear
// gives. Any other note, an empty one too, falls through to the last sentence. The result has to
// read well after "but" in useOwnCar's prompt.
std::string ownCarExcuse(std::string_view reason) {
  if (reason == "no road close to them") return "there's no road anywhere near here to get the car to";
  if (reason == "no car on record") return "your car isn't around (it's in the shop)";
  if (reason == "indoors")
    return "you're inside a building: your car can only be brought round once you're out on the street";
  return "your car is parked too far off to get to from here";
}

void useOwnCar(const npcs::NPC& person) {
  const OwnCar car = portOf<VehiclesPort>()->ownCarNear(person);
  if (!car.ID.empty()) {
    portOf<CompanionsPort>()->releaseForAction(person.ID, kUseOwnCarRelease);
    act(ActVerb::TakeCar, car.ID, "", person);
    publish("action", person.Name, person.Name + " goes to their car (" + car.Note + ")");
    return;
  }
  const std::string prompt =
      fmt::format("(You went to get your car but {}. Tell {}, short, and suggest what to do instead.)",
                  ownCarExcuse(car.Note), npcs::playerName());
  // The callback keeps copies of the id and the prompt, because person is only a reference and the
  // turn may come after this function has returned.
  dialogue::requestSpeak(1, "own-car", prompt, 1,
                         [id = person.ID, prompt](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                           dialogue::npcRespondT(id, "player", prompt, 1, turn);
                         });
  publish("action", person.Name, person.Name + " couldn't get their car (" + car.Note + ")");
}

void leaveInOwnCar(const std::vector<std::string>& riders, double height, const npcs::NPC& person, const Place& place,
                   std::stop_token stop) {
  // Stands first so that all the returns below clear the mark. The key is the store key, while the
  // orders further down use the entity id.
  const OnTheWayMark mark{storeKey(person)};
  auto& vehicles = portOf<VehiclesPort>();
  // One decimal for each coordinate: 12.34, -5 and 30.06 become "12.3,-5.0,30.1". The driver and
  // the riders on foot get this same text.
  const std::string dest = fmt::format("{:.1f},{:.1f},{:.1f}", place.X, place.Y, height);
  OwnCar car = vehicles->ownCarNear(person);
  if (car.ID.empty()) {
    // One more try after 1.5 seconds before the trip turns into a walk. The second answer's note
    // replaces the first in the log.
    if (!clock().sleepFor(kOwnCarAskAgain, stop)) return;
    car = vehicles->ownCarNear(person);
  }
  if (car.ID.empty()) {
    docWrite("travel", person.Name + ": couldn't get their own car (" + car.Note + "); walking to " + place.Name);
    publish("action", person.Name,
            person.Name + " couldn't get their car (" + car.Note + ") and walks to " + place.Name);
    walkThere(person, riders, dest);
    return;
  }
  portOf<CompanionsPort>()->releaseForAction(person.ID, kLeaveInOwnCarRelease);
  act(ActVerb::TakeCar, car.ID, "", person);
  for (const auto& rider : riders) {
    portOf<CompanionsPort>()->releaseForAction(rider, kLeaveInOwnCarRelease);
    sendCmd(cmd::act(ActVerb::RideIn, rider, car.ID, ""));
  }
  publish("action", person.Name, person.Name + " goes to their car (" + car.Note + ") to leave for " + place.Name);

  // Boarding: the driver first, then the riders who can still come, for a while.
  const SystemTime start = clock().now();
  std::optional<SystemTime> boarded;
  SnapshotPtr world;
  // The limits fit together: a driver seen seated at 35 seconds still counts, as boarding is
  // tested before giving up, and the 15 seconds for riders then end at 50, the longest wait.
  while (clock().now() - start < kBoardingLongest) {
    if (!clock().sleepFor(kBoardingPoll, stop)) return;
    world = currentWorld();
    const Ped* me = world ? world->ped(person.ID) : nullptr;
    // A driver who is missing, dead or fighting ends the trip with no order to walk. Past this
    // line world can't be null, which the rider loop relies on.
    if (!alive(me) || me->Combat) return;
    const SystemTime now = clock().now();
    // Keeps the first time the driver was seen seated; later polls don't move it, so the riders'
    // wait can't start over.
    if (!boarded && me->Veh) boarded = now;
    if (boarded) {
      bool allIn = true;
      for (const auto& rider : riders) {
        const Ped* r = world->ped(rider);
        // Only a living rider on foot who isn't fighting holds up the start. Missing, dead or
        // fighting riders are not waited for.
        if (alive(r) && !r->Combat && !r->Veh) allIn = false;
      }
      if (allIn || now - *boarded >= kRidersWaited) break;
    } else if (now - start >= kBoardingGiveUp) {
      break;
    }
  }
  if (!boarded) {
    docWrite("travel", person.Name + " didn't get into their car in time; walking to " + place.Name);
    walkThere(person, riders, dest);
    return;
  }
  std::vector<std::string> riding;
  // Uses the last snapshot of the boarding loop. Only the riders seated in it are counted and
  // looked after at the end of the drive.
  for (const auto& rider : riders)
    if (const Ped* r = world ? world->ped(rider) : nullptr; alive(r) && r->Veh) riding.push_back(rider);
  vehicles->driveParkWalk(person, place.Name, AfterParking::WalkIn, place.X, place.Y, height);
  docWrite("travel", fmt::format("{} drives off to {} in their own car ({} riding along)", person.Name, place.Name,
                                 riding.size()));
  // The watch below serves the riders alone, so without them the trip's task is done.
  if (riding.empty()) return;

  // The riders get out once the driver is out (or dead) and walk on to the place.
  if (!clock().sleepFor(kDriveFirstLook, stop)) return;
  const SystemTime driveStart = clock().now();
  // Unlike while boarding, a driver missing from the snapshot only means another poll. After 12
  // minutes the watch ends without orders to the riders.
  while (clock().now() - driveStart < kDriveLongest) {
    world = currentWorld();
    const Ped* me = world ? world->ped(person.ID) : nullptr;
    if (me && (me->Dead || !me->Veh)) {
      for (const auto& rider : riding)
        if (const Ped* r = world->ped(rider); alive(r) && r->Veh)
          sendCmd(cmd::act(ActVerb::LeaveVehicle, rider, kPlayerId, ""));
      if (!clock().sleepFor(kRidersOutPause, stop)) return;
      // Goes to all who rode along, also those who had already got out by themselves and so got no
      // order to leave the vehicle.
      for (const auto& rider : riding) sendCmd(cmd::act(ActVerb::Goto, rider, kPlayerId, dest));
      return;
    }
    if (!clock().sleepFor(kDrivePoll, stop)) return;
  }
}

// The companions port is asked first, and true from it ends the handling with nothing changed
// here. Otherwise the following flag goes off before the name is looked at, so a person named
// "someone" is cleared too, only without a notice.
void onCompanionLost(const std::string& id) {
  const npcs::NPC person = npcs::npcSnapshot(id);
  if (portOf<CompanionsPort>()->companionDropped(person)) return;
  npcs::setFollowing(id, false);
  if (person.Name == "someone") return;
  portOf<events::UiPort>()->gameUI(
      events::GameNotice{.Kind = "toast", .Title = "", .Text = person.Name + " is no longer with you", .Seconds = 5});
  publish("action", person.Name, person.Name + " is gone (dead or despawned)");
}

}  // namespace corvane::actions
