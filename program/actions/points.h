#pragma once
// The actions' registration points (a part of the program), reached through actionPoints(). What the
// actions need of the areas above them (vehicles, the phone, the in-game UI) and of the senses' combat
// state comes through these hooks, which those areas fill from their install steps; the companions answer
// through their port (companions_port.h). Until then a call answers what the comment says for "absent".
// Every hook may be called from any task with no lock of the actions held.
#include <chrono>
#include <stop_token>
#include <string>

#include "program/base/clock.h"
#include "platform/error.h"
#include "program/base/hook.h"
#include "program/base/timestamp.h"
#include "program/actions/on_the_way.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/npcs/npcstore.h"

namespace corvane::actions {

// A person's own car near them, as the vehicles find it: its entity id (empty when none) and a note ("right
// here", "parked nearby", "their red Sultan", or the reason there is none).
struct OwnCar {
  std::string ID{};
  std::string Note{};
};

// What a driver does once the car is parked.
enum class AfterParking { Stay, WalkIn };

// Unless a point says otherwise it is called on an action's run, in the task of runAction's caller (a
// reply's task, a job or the shared pool after a spoken line, the phone's replies, the dashboard's and the
// mod API's routes), or in a job that run started.
struct ActionPoints {
  // --- Vehicles ---
  // Fails the person's ride that has neither arrived nor failed, with the note (under the ride store's
  // lock); whether there was one. Absent: false, there are no rides.
  Hook<bool(const std::string& key, const std::string& note)> failActiveRide{Fill::Vehicles,
                                                                            "ActionPoints.failActiveRide"};
  // The person leaves by car for their own destination or home; false when there is nowhere to go or
  // the person is not in the world. Absent: false.
  Hook<bool(const npcs::NPC& person)> leaveByCar{Fill::Vehicles, "ActionPoints.leaveByCar"};
  // The person's own car near them, found or brought to a road; it may wait for the game. Absent: no
  // car, "no car on record". Called on an action's run and in the own-car jobs.
  Hook<OwnCar(const npcs::NPC& person)> ownCarNear{
      Fill::Vehicles, "ActionPoints.ownCarNear", [](const npcs::NPC&) { return OwnCar{"", "no car on record"}; }};

  // Whether the person (store key or entity id) drives or rides in a ride that has neither arrived nor
  // failed. Absent: false, there are no rides.
  Hook<bool(const std::string& id)> inRide{Fill::Vehicles, "ActionPoints.inRide"};
  // Drives the person (in the car they sit in) to the place, parks, and walks in when asked; starts the
  // drive as a job and returns at once; the error says why it did not start. Absent: an error.
  Hook<Result<void>(const npcs::NPC& person, const std::string& place, AfterParking after, double x, double y, double z)>
      driveParkWalk{Fill::Vehicles, "ActionPoints.driveParkWalk"};
  // Whether a drive-park-walk run of the person (store key or entity id) is under way. Absent: false.
  Hook<bool(const std::string& id)> drivingTo{Fill::Vehicles, "ActionPoints.drivingTo"};
  // The looks task's last step: drivers met lately keep the car they drive as their own (asks the game,
  // waits); called on the looks task only. Absent: nothing is adopted.
  Hook<void(const Snapshot& world, std::stop_token stop)> adoptSeenCars{Fill::Vehicles, "ActionPoints.adoptSeenCars"};
  // Fetches the person's own car and drives to the point; takes the person's on-the-way mark off when it
  // ends. Absent: no car is fetched, and the mark goes at once.
  Hook<void(double x, double y, double z, const npcs::NPC& person)> fetchOwnCarAndDrive{
      Fill::Vehicles, "ActionPoints.fetchOwnCarAndDrive",
      [](double, double, double, const npcs::NPC& person) { clearOnTheWay(person.Key.empty() ? person.ID : person.Key); }};
  // Notes the name of the place the player's waypoint now shows. Absent: nothing is noted.
  Hook<void(const std::string& name, double x, double y)> noteDestName{Fill::Vehicles, "ActionPoints.noteDestName"};

  // Spawns a person of that model at the point and heading (the spawn request, SPAWN): the new entity id
  // or the reason. May wait up to 12 s for the game: called in the delayed job of an outfit change.
  // Absent: nothing is spawned, with the reason below.
  Hook<Result<std::string>(const std::string& modelKey, double x, double y, double z, double heading)> spawnAt{
      Fill::Vehicles, "ActionPoints.spawnAt",
      [](const std::string&, double, double, double, double) -> Result<std::string> {
        return fail("spawning isn't available in this build (it waits for the vehicles)");
      }};
  // Whether a spawn error surely means that nothing was spawned. Absent: true (no unclear spawns).
  Hook<bool(const std::string& error)> spawnSurelyNothing{Fill::Vehicles, "ActionPoints.spawnSurelyNothing",
                                                           [](const std::string&) { return true; }};

  // --- Senses ---
  // The person's tracked fight is running. Filled from the senses' fight state when this area installs
  // (it sits above them). Called on an action's run and by an emote's guards (the shared pool, the
  // dashboard's emote route). Absent: false, nobody is fighting.
  Hook<bool(const std::string& id)> combatActive{Fill::Actions, "ActionPoints.combatActive"};

  // --- Encounters and errands (the phone area) ---
  // Sends a companion off until the end time ("20", "9 PM") and watches for its return. Absent: nothing.
  Hook<void(const std::string& endTime, const npcs::NPC& person)> localUntil{Fill::Phone,
                                                                             "ActionPoints.localUntil"};
  // Whether the player spoke to the person less than within ago. Absent: false.
  Hook<bool(const std::string& id, Duration within)> playerAskedRecently{Fill::Phone,
                                                                          "ActionPoints.playerAskedRecently"};

  // --- In-game UI ---
  // When the last in-game notice was shown. Absent: the zero time (never).
  Hook<Time()> lastNoticeAt{Fill::UI, "ActionPoints.lastNoticeAt"};
  // A short hint line in the game. Called by the formation slash commands, in the sender's task.
  // Absent: nothing is shown.
  Hook<void(const std::string& text)> uiHintMsg{Fill::UI, "ActionPoints.uiHintMsg"};
  // A person's short name for notices (entity id or key). Called for a weapon hand-over, on the line
  // consumer and in the job that confirms it. Absent: the store's name.
  Hook<std::string(const std::string& id)> shortName{Fill::UI, "ActionPoints.shortName",
                                                     [](const std::string& id) { return npcs::npcName(id); }};
  // A notice of the phone's feed for a person (id, title, text, kind "buck"). Absent: nothing is shown.
  Hook<void(const std::string& id, const std::string& title, const std::string& text, const std::string& kind)>
      feedNotice{Fill::UI, "ActionPoints.feedNotice"};
};
ActionPoints& actionPoints();

}  // namespace corvane::actions
