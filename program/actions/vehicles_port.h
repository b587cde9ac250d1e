#pragma once
// What the actions need of the vehicles above them: a port (program/base/port.h) that
// program/vehicles/for_actions.cpp implements. Unless a function says otherwise it is called on an
// action's run, in the task of runAction's caller, or in a job that run started, with no lock of the
// actions held. The companions above the actions make some of these calls too, from their own tasks.
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/actions/on_the_way.h"
#include "program/base/fill.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::actions {

// A person's own car near them, as the vehicles find it: its entity id (empty when none) and a note ("right
// here", "parked nearby", "their red Sultan", or the reason there is none).
struct OwnCar {
  std::string ID{};
  std::string Note{};
};

// What a driver does once the car is parked.
enum class AfterParking { Stay, WalkIn };

struct VehiclesPort {
  static constexpr Fill kFiller = Fill::Vehicles;
  static constexpr std::string_view kName = "actions.VehiclesPort";
  virtual ~VehiclesPort() = default;

  // A visit of the person to the target ("player" or an entity id); a status text. Blocks while the
  // visitor is brought in: an action's own task. Absent: the error that visits wait for the vehicles.
  virtual Result<std::string> startVisitFull(const std::string& /*target*/, bool /*urgent*/,
                                             const std::string& /*reason*/, const std::string& /*bring*/,
                                             const std::string& /*mode*/, const npcs::NPC& /*npc*/, bool /*hostile*/) {
    return fail("visits are not available in this build");
  }
  // Sends the person towards the point (run: not walking); how it goes. An action's task. Absent:
  // nothing is sent, empty.
  virtual std::string travel(bool /*run*/, double /*x*/, double /*y*/, double /*z*/, const npcs::NPC& /*npc*/) {
    return {};
  }

  // Fails the person's ride that has neither arrived nor failed, with the note (under the ride store's
  // lock); whether there was one. Absent: false, there are no rides.
  virtual bool failActiveRide(const std::string& /*key*/, const std::string& /*note*/) { return false; }
  // The person leaves by car for their own destination or home; false when there is nowhere to go or
  // the person is not in the world. Absent: false.
  virtual bool leaveByCar(const npcs::NPC& /*person*/) { return false; }
  // The person's own car near them, found or brought to a road; it may wait for the game. Called on an
  // action's run and in the own-car jobs. Absent: no car, "no car on record".
  virtual OwnCar ownCarNear(const npcs::NPC& /*person*/) { return OwnCar{"", "no car on record"}; }

  // Whether the person (store key or entity id) drives or rides in a ride that has neither arrived nor
  // failed. Absent: false, there are no rides.
  virtual bool inRide(const std::string& /*id*/) { return false; }
  // Drives the person (in the car they sit in) to the place, parks, and walks in when asked; starts the
  // drive as a job and returns at once; the error says why it did not start. Absent: an error.
  virtual Result<void> driveParkWalk(const npcs::NPC& /*person*/, const std::string& /*place*/, AfterParking /*after*/,
                                     double /*x*/, double /*y*/, double /*z*/) {
    return fail("driving to a place isn't available in this build (it waits for the vehicles)");
  }
  // Whether a drive-park-walk run of the person (store key or entity id) is under way. Absent: false.
  virtual bool drivingTo(const std::string& /*id*/) { return false; }
  // The looks task's last step: drivers met lately keep the car they drive as their own (asks the game,
  // waits); called on the looks task only. Absent: nothing is adopted.
  virtual void adoptSeenCars(const Snapshot& /*world*/, std::stop_token /*stop*/) {}
  // Fetches the person's own car and drives to the point; takes the person's on-the-way mark off when it
  // ends. Absent: no car is fetched, and the mark goes at once.
  virtual void fetchOwnCarAndDrive(double /*x*/, double /*y*/, double /*z*/, const npcs::NPC& person) {
    clearOnTheWay(person.Key.empty() ? person.ID : person.Key);
  }
  // Notes the name of the place the player's waypoint now shows. Absent: nothing is noted.
  virtual void noteDestName(const std::string& /*name*/, double /*x*/, double /*y*/) {}

  // Spawns a person of that model at the point and heading (the spawn request, SPAWN): the new entity id
  // or the reason. May wait up to 12 s for the game: called in the delayed job of an outfit change.
  // Absent: nothing is spawned, with the reason below.
  virtual Result<std::string> spawnAt(const std::string& /*modelKey*/, double /*x*/, double /*y*/, double /*z*/,
                                      double /*heading*/) {
    return fail("spawning isn't available in this build (it waits for the vehicles)");
  }
  // Whether a spawn error surely means that nothing was spawned. Absent: true (no unclear spawns).
  virtual bool spawnSurelyNothing(const std::string& /*error*/) { return true; }
};

}  // namespace corvane::actions
