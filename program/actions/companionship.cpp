/*
 * Moves a person into, out of and around the player's company. A run sends an act verb to the game
 * and, where the change has to last, also updates the person's stored flags or a named behaviour
 * package, so that the game, the store and the packages tell the same story. Actions undo one
 * another: ComeAlong clears the flag and package that WaitHere set, and StopFollowing clears the
 * following flag that FollowPlayer and BecomeCompanion set. Stopping also schedules a later
 * departure by car, which is checked again against the store when its time comes.
 */
#include "program/actions/companionship.h"

#include <charconv>
#include <string>

#include "program/actions/act.h"
#include "program/actions/builtins.h"
#include "program/actions/companions_port.h"
#include "program/actions/run_args.h"
#include "program/actions/vehicles_port.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/jobs.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/events/bus.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;

// Packages are removed by exact name, so registering and removing must share these constants. A
// name that differed by one letter would leave the package on the person.
constexpr std::string_view kWaitPackage = "Corvane_WaitPackage";
constexpr std::string_view kStepOutPackage = "Corvane_StepOutPackage";
constexpr std::string_view kTalkPackage = "Corvane_TalkPackage";
// How long a person on foot is marked busy while they get into their own car to follow the player.
constexpr auto kCarFollowRelease = 120s;

// The bodyguard verb goes out as the companion script says; the store then sets the follower flags.
void followPlayer(const npcs::NPC& person) {
  // FollowPlayer and BecomeCompanion both come through here and differ only in the notice they
  // return.
  act(ActVerb::Bodyguard, "", "", person);
  npcs::setFollowing(person.ID, true);
}

std::string stopFollowing(const npcs::NPC& person) {
  act(ActVerb::StopFollowing, "", "", person);
  // The flag must be cleared before the delayed task below looks at it; while it is set, that task
  // takes the person for a companion again and does nothing.
  npcs::setFollowing(person.ID, false);
  npcs::markDismissed(person.ID);
  // The packages go by entity ID, while the ride on the next line goes by store key.
  portOf<CompanionsPort>()->unregisterPackage(person.ID, std::string(kTalkPackage));
  portOf<VehiclesPort>()->failActiveRide(storeKey(person), "");
  // The person goes back to their own life a little later, unless they became a companion again or
  // died meanwhile.
  (void)afterDelay("leaveAfterStop", kLeaveAfterStop, [key = storeKey(person)] {
    // Read again by store key, because the person passed to the action shows the state at the time
    // of stopping and would hide a change made during the delay.
    npcs::NPC now = npcs::npcSnapshot(key);
    // An empty Key means that the store gave no such person. In each of these cases the departure
    // is dropped for good, not put off.
    if (now.Key.empty() || now.Following || now.Guard || now.Deceased) return;
    portOf<VehiclesPort>()->leaveByCar(now);
  });
  return person.Name + " is no longer " + "your companion";
}

std::string waitHere(const npcs::NPC& person) {
  act(ActVerb::HoldHere, "", "", person);
  // Written through withNPC to reach the stored record; person is a const reference and setting
  // the flag there isn't possible.
  npcs::withNPC(storeKey(person), [](npcs::NPC& n) { n.Waiting = true; });
  // Persistent and with no removal scheduled, unlike the step-out package: the wait has no time
  // limit and lasts until ComeAlong removes the package by the same name.
  portOf<CompanionsPort>()->registerPackage(PackageSpec{.Actor = person.ID,
                                                        .Name = std::string(kWaitPackage),
                                                        .Priority = 35,
                                                        .Flags = 0,
                                                        .Persistent = true,
                                                        .Behaviour = "none",
                                                        .Target = "player",
                                                        .Source = "WaitHere"});
  // The lambda holds copies of the id and name, since it may run after this function has returned
  // and person is gone.
  runInBackground("followerWaiting", [id = person.ID, name = person.Name](std::stop_token) {
    events::emitEvent({.Type = "follower_waiting",
                       .Data = Json::object(),
                       .Originator = id,
                       .Target = "player",
                       .Text = name + " waits here for " + npcs::playerName(),
                       .Importance = 2,
                       .ShortLived = true});
  });
  return person.Name + " waits here";
}

std::string comeAlong(const npcs::NPC& person) {
  // The flag and the package go first, so that the person no longer counts as waiting by the time
  // the game is told to move them.
  npcs::withNPC(storeKey(person), [](npcs::NPC& n) { n.Waiting = false; });
  portOf<CompanionsPort>()->unregisterPackage(person.ID, std::string(kWaitPackage));
  // Straight to the plug-in: the companion's busy mark goes before it is told to come along.
  sendCmd(cmd::act(ActVerb::Unbusy, person.ID, kPlayerId, ""));
  // This one goes through act, which also reports the verb to the companions' followerTakenOver;
  // the Unbusy line sent directly skips that report.
  act(ActVerb::ComeAlong, "", "", person);
  return person.Name + " follows you again";
}

std::string stepOutOfCar(const npcs::NPC& person, const Params& params) {
  auto it = params.find("minutes");
  // A missing parameter is passed as empty text, which stepOutMinutes turns into the default of 5.
  const int minutes = stepOutMinutes(it == params.end() ? std::string_view() : std::string_view(it->second));
  // The verb takes milliseconds as text: 5 minutes become "300000".
  act(ActVerb::StepOut, "", std::to_string(minutes * 60000), person);
  // Must come before scheduleRemoval, which finds nothing to remove when the person has no package
  // of that name.
  portOf<CompanionsPort>()->registerPackage(PackageSpec{.Actor = person.ID,
                                                        .Name = std::string(kStepOutPackage),
                                                        .Priority = 40,
                                                        .Flags = 0,
                                                        .Persistent = false,
                                                        .Behaviour = "none",
                                                        .Target = "player",
                                                        .Source = "StepOutOfCar"});
  // Uses the same number of minutes as the verb, so the package ends at about the time the game's
  // own limit runs out.
  portOf<CompanionsPort>()->scheduleRemoval(person.ID, std::string(kStepOutPackage), std::chrono::minutes(minutes));
  return {};
}

std::string followPlayerInCar(const SnapshotPtr& world, const npcs::NPC& person) {
  const Ped* ped = world ? world->ped(person.ID) : nullptr;
  // Only a person seen on foot is sent to their own car. One already in a vehicle, or not in the
  // snapshot, gets the verb without a car ID at the end.
  if (ped && !ped->Veh) {
    OwnCar car = portOf<VehiclesPort>()->ownCarNear(person);
    // An empty ID means that no own car could be had; the code then falls through to the plain
    // verb instead of giving up.
    if (!car.ID.empty()) {
      // Comes before the verb so that the Talk package is off the person when the order to walk to
      // the car arrives.
      portOf<CompanionsPort>()->releaseForAction(person.ID, kCarFollowRelease);
      act(ActVerb::CarFollow, car.ID, "", person);
      // Note is the car's description and is set into the sentence as it is.
      return person.Name + " gets in " + car.Note + " to follow you";
    }
  }
  act(ActVerb::CarFollow, "", "", person);
  return person.Name + " is following you in their car";
}

}  // namespace

int stepOutMinutes(std::string_view parameter) {
  std::string_view text = trimSpace(parameter);
  int minutes = 0;
  // Reads the leading digits and ignores what follows: "7 min" gives 7 and "2.5" gives 2. Text
  // that doesn't start with a number, such as "ten" or "+7", sets an error.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), minutes);
  // Values outside 1 to 10 are replaced by the default, not moved to the nearest limit: 11 gives
  // 5, not 10. A number too large for an int also ends up here through ec.
  if (ec != std::errc() || end == text.data() || minutes < 1 || minutes > 10) return 5;
  return minutes;
}

// The record texts state the same limits and package names that the code uses, such as 1-10
// minutes with a default of 5, so keep them in step with stepOutMinutes and the constants above.
void addCompanionshipActions() {
  addBuiltin(BuiltinAction::FollowPlayer,
             builtinRecord(
                 "Companion", "Start following the player around (you go with them).", "not already following",
                 "the companion script (Settings: bodyguard or plain follow): follows, gets in the player's car with "
                 "them; as a bodyguard also has their back in a fight",
                 [](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                   followPlayer(person);
                   return person.Name + " is with you (companion)";
                 }));
  addBuiltin(
      BuiltinAction::BecomeCompanion,
      builtinRecord("Companion",
                    "Become the player's companion (their bodyguard): when they ask you to come along, do a job, run "
                    "errands or have their back. From then on you're in the same boat: you stick together, fight side "
                    "by side against anyone who comes at either of you, ride along and do what needs doing together, "
                    "until they dismiss you (or you quit). Only if convinced, paid or loyal.",
                    "not already a bodyguard, not police",
                    "the companion script (Settings: bodyguard - your relationship group, fights to the end - or plain "
                    "follow): follows, rides along",
                    [](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                      followPlayer(person);
                      return person.Name + " is now your companion";
                    }));
  addBuiltin(
      BuiltinAction::StopFollowing,
      builtinRecord("Companion",
                    "Stop following the player / quit as their bodyguard and go back to your own life. Also when the "
                    "player lets you go in any words: \"you can go home\", \"head out\", \"you're free to go\", \"I "
                    "don't need you anymore\", \"that's all for today\", \"catch you later\" (not \"let's go home\", "
                    "which is going together).",
                    "following the player",
                    "removes the follow / bodyguard packages: leaves the group, gets their old group back, wanders off",
                    [](const SnapshotPtr&, const npcs::NPC& person, const Params&) { return stopFollowing(person); }));
  addBuiltin(BuiltinAction::GetInPlayerVehicle,
             builtinRecord(
                 "Companion", "Get into the player's vehicle.", "player is in a vehicle, you're on foot",
                 "TASK_ENTER_VEHICLE into the player's car",
                 [](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                   // Returns no notice, and names no vehicle in the command: the target and
                   // argument are both empty.
                   act(ActVerb::EnterVehicle, "", "", person);
                   return std::string();
                 },
                 true));
  addBuiltin(
      BuiltinAction::WaitHere,
      builtinRecord("Companion",
                    "You're following the player (or guarding them) and they asked you to wait: stay right here until "
                    "they come back or call you.",
                    "following or guarding the player, not already waiting",
                    "applies Corvane_WaitPackage: stops following and stays put (still with the player)",
                    [](const SnapshotPtr&, const npcs::NPC& person, const Params&) { return waitHere(person); }));
  addBuiltin(
      BuiltinAction::ComeAlong,
      builtinRecord("Companion",
                    "You were waiting for the player: they called you or came back, so you follow them again.",
                    "waiting for the player", "removes Corvane_WaitPackage: follows the player again",
                    [](const SnapshotPtr&, const npcs::NPC& person, const Params&) { return comeAlong(person); }));
  addBuiltin(BuiltinAction::StepOutOfCar,
             builtinRecord(
                 "Rides",
                 "Get out of the car and stand next to it (fed up with waiting, need air, a smoke, a call), while "
                 "staying with whoever you're with: you don't leave, you just wait outside and get back in when "
                 "they're ready to go.",
                 "riding in the player's car, not fighting",
                 "applies Corvane_StepOutPackage: leaves the car and waits beside it; still with the player (gets "
                 "back in when the player drives off, gets out, or asks)",
                 [](const SnapshotPtr&, const npcs::NPC& person, const Params& params) {
                   return stepOutOfCar(person, params);
                 },
                 false, R"json({"minutes": "how long you'll stand outside at most (1-10, default 5)"})json"));
  addBuiltin(BuiltinAction::FollowPlayerInCar,
             builtinRecord(
                 "Companion", "Get in a car (yours, or one nearby) and follow {{ player.name }}'s car.",
                 "the player is in a vehicle, you're not fighting",
                 "TASK_ENTER_VEHICLE, then TASK_VEHICLE_ESCORT behind the player's car",
                 [](const SnapshotPtr& world, const npcs::NPC& person, const Params&) {
                   return followPlayerInCar(world, person);
                 },
                 true));
}

}  // namespace corvane::actions
