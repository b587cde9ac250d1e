/*
 * Moves companions in and out of cars by sending commands to the game and keeping the person's
 * record, packages and memories in step with them. Each run function does its state changes at
 * once and returns a text for the caller; what needs time goes to jobs that poll the current
 * snapshot. The player's own words reach the same on-foot path as the action does. The jobs carry
 * only the store key and look the person up anew on each pass, so a changed entity id or a lost
 * companion is noticed.
 */
#include "program/companions/movement.h"

#include <cmath>
#include <stop_token>

#include <fmt/format.h>

#include "program/actions/act.h"
#include "program/actions/builtins.h"
#include "program/actions/run_args.h"
#include "program/actions/vehicles_port.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/regex.h"
#include "program/companions/carfollow.h"
#include "program/companions/companionpkgs.h"
#include "program/companions/packages.h"
#include "program/config/config.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

// Tested against the distance in three dimensions, and only for companions whose InPV is not set.
constexpr double kGetOutReach = 60;
// Tested against the horizontal distance only, so a height difference does not keep the car from
// parking.
constexpr double kParkWithin = 10;

// The pattern is built on the first call and kept, since every line the player says is tested
// against it.
const Regex& getOutPattern() {
  static const Regex pattern(
      R"((?i)\b(get|hop|step|jump|climb) out\b|\bwe(?:'| a)?re here\b|\bout of the (car|truck|ride|whip)\b|\blet'?s walk\b|\bon foot\b|\bwalk with me\b)");
  return pattern;
}
// The veto. A refusing word counts only if the verb follows within 12 characters of the same
// sentence: "don't get out" is vetoed, "Don't worry. Get out" is not, because the gap may not
// cross the full stop. "Get out of here" and "get out of my" are vetoed as well, being no request
// to leave a car.
const Regex& stayInPattern() {
  static const Regex pattern(
      R"((?i)\b(don'?t|do not|stay in|no need to)\b[^.!?]{0,12}\b(get|hop|step|jump|climb|out)\b|\bget out of (here|my)\b)");
  return pattern;
}

// The target slot always holds kZeroId; what else a verb needs, such as DriveCar's position,
// travels in arg.
void actToPlayer(ActVerb verb, std::string_view id, std::string_view arg = {}) {
  sendCmd(cmd::act(verb, id, kZeroId, arg));
}

// Sends "leave_vehicle" again every third second while the person sits in a car and the player walks.
// The seconds count from the words, not from when this task got a thread.
void watchGetOut(const std::string& key, SteadyTime from, std::stop_token stop) {
  for (int tick = 1; tick <= 20; ++tick) {
    // Each wait is measured against the start time plus the tick, so the time a pass takes
    // shortens the next wait instead of adding up.
    if (!clock().sleepFor(from + tick * 1s - clock().steadyNow(), stop) || stop.stop_requested()) return;
    const SnapshotPtr world = currentWorld();
    const npcs::NPC npc = npcs::npcSnapshot(key);
    // Looked at anew each second: someone who was dismissed or has started following in their own
    // car must not be pulled out by this older request.
    if (!world || npc.ID.empty() || !actions::isCompanion(npc) || carFollowing(key)) return;
    const Ped* ped = world->ped(npc.ID);
    if (!ped || ped->Dead) return;
    if (ped->Veh) {
      // Repeats at ticks 3, 6, 9, 12, 15 and 18, so six times at most. While the player is in a
      // vehicle nothing is sent, but the watch goes on.
      if (!world->PlayerState.Veh && tick % 3 == 0 && tick <= 18) actToPlayer(ActVerb::LeaveVehicle, npc.ID);
    } else if (tick >= 5) {
      // Being on foot ends the watch only from the fifth second on, so that someone who climbs
      // back in right after getting out is still caught.
      return;
    }
  }
}

std::string followInCar(const npcs::NPC& person) {
  const std::string key = actions::storeKey(person);
  // The ride ends before the car following starts, and stays ended if that start fails. The memory
  // is written only after a successful start.
  portOf<actions::VehiclesPort>()->failActiveRide(key, "follows you in their car instead");
  if (auto started = startCarFollow(person); !started) {
    publish("action", person.Name, "FollowInCar: " + started.error().message);
    return person.Name + " can't follow you in their car now: " + started.error().message;
  }
  npcs::addMemory(key, "You're following " + npcs::playerName() + " in your own car.");
  return person.Name + " follows you in their car";
}

std::string waitInCar(const npcs::NPC& person) {
  const std::string key = actions::storeKey(person);
  // Car following has to end first, or it would go on steering someone who is meant to sit and
  // wait.
  stopCarFollow(key);
  actToPlayer(ActVerb::BoardLastCar, person.ID);
  npcs::withNPC(key, [](npcs::NPC& npc) { npc.Waiting = true; });
  // The behaviour "none" starts nothing in the plug-in; if this package comes out on top after an
  // active one, the package store sends a clear. Being persistent, it survives a global clearing
  // that spares persistent packages.
  registerPackage(person.ID, kWaitPackage, 35, 0, true, "none", "player", "WaitInCar");
  return person.Name + " waits in the car";
}

std::string hijackCarForPlayer(const SnapshotPtr& world, const npcs::NPC& person) {
  // Without a snapshot or a suitable look target nothing is sent, and the empty text is the only
  // sign of it.
  if (!world || !world->PlayerState.LookAt || world->PlayerState.LookAt->T != 2) return "";
  // Sent before the job is started, so if the job fails the car is still taken. That is why the
  // text below says so, and the event is then left out.
  actions::act(ActVerb::JackCar, world->PlayerState.LookAt->ID, "run", person);
  if (auto going = startJob("bringCarToPlayer",
                            [key = actions::storeKey(person)](std::stop_token stop) { bringCarToPlayer(key, stop); });
      !going) {
    publish("action", person.Name,
            "HijackCarForPlayer: the drive back to you could not start (" + going.error().message + ")");
    return person.Name + " takes that car but can't bring it to you now: " + going.error().message;
  }
  // The id and name are copied into the task because person is only a reference and may be gone
  // when it runs.
  runInBackground("carjacking", [id = person.ID, name = person.Name](std::stop_token) {
    const std::string player = npcs::playerName();
    events::emitEvent({.Type = "carjacking",
                       .Data = Json{{"for", player}},
                       .Originator = id,
                       .Text = name + " is taking a car for " + player,
                       .Importance = 4,
                       .ShortLived = true});
  });
  return person.Name + " goes to take that car for you";
}

std::string forcedToFollow(const npcs::NPC& person) {
  // Straight to the game: the companion-script setting must not turn it into a bodyguard.
  actToPlayer(ActVerb::Follow, person.ID);
  npcs::noteFollowChanged(person.ID);  // first: from now on a snapshot's older flag leaves the record alone
  // Both flags are set in one store access, so no reader of the record under the store's lock
  // finds a follower not yet marked captive.
  npcs::withNPC(person.ID, [](npcs::NPC& npc) {
    npc.Following = true;
    npc.Captive = true;
  });
  keepInLane(Lane::Records, "forcedPackages",
             [id = person.ID](std::stop_token) { companionPackages(id, true, false); });
  npcs::addMemory(actions::storeKey(person), npcs::playerName() + " is forcing you to go with them at gunpoint.");
  return person.Name + " is made to follow you at gunpoint";
}

}  // namespace

void followOnFoot(const std::string& reason, const npcs::NPC& person) {
  const std::string key = actions::storeKey(person);
  // Car following and any active ride are ended before the person is told to leave, as either
  // could put them back behind the wheel.
  stopCarFollow(key);
  portOf<actions::VehiclesPort>()->failActiveRide(key, "you told them to get out");
  // Not waiting first: the Wait package's removal then sends no "come_along".
  npcs::withNPC(key, [](npcs::NPC& npc) { npc.Waiting = false; });
  // Removing a package the person does not have just returns false, so neither call needs a check
  // first.
  unregisterPackage(person.ID, kWaitPackage);
  unregisterPackage(person.ID, kBusyPackage);
  actToPlayer(ActVerb::Unbusy, person.ID);
  // The first request goes out at once and the watch started below repeats it when needed. If that
  // job cannot start, this single request is all there is.
  actToPlayer(ActVerb::LeaveVehicle, person.ID);
  writeSessionLog("companion", fmt::format("{}: out of the car, following you on foot ({})", person.Name, reason));
  (void)startJob("getOutWatch",
                 [key, from = clock().steadyNow()](std::stop_token stop) { watchGetOut(key, from, stop); });
}

// Both patterns search the whole line, so one veto anywhere outweighs a request: "let's walk"
// passes, "don't get out yet" does not.
bool asksToGetOut(std::string_view line) { return getOutPattern().find(line) && !stayInPattern().find(line); }

void getOutCommand(const std::string& addressee, const std::string& line) {
  // The word test comes first because it is cheap and turns away nearly every ordinary line before
  // the config and the people are touched.
  if (!asksToGetOut(line)) return;
  {
    const ConfigRef config = C();
    // An action without a config entry counts as enabled; only an explicit switch-off stops the
    // spoken command too.
    if (auto it = config->Actions.find("FollowOnFoot"); it != config->Actions.end() && !it->second.Enabled) return;
  }
  const SnapshotPtr world = currentWorld();
  if (!world) return;
  const Player& pl = world->PlayerState;
  const bool toAnyone = addressee.empty() || addressee == kZeroId || addressee == "group";
  for (const npcs::NPC& npc :
       npcs::npcsWhere([](const npcs::NPC& n) { return actions::isCompanion(n) && !n.ID.empty(); })) {
    const Ped* ped = world->ped(npc.ID);
    if (!ped || !ped->Veh || ped->Dead || ped->Combat) continue;
    // Naming one person still reaches others whose InPV is set. With A addressed, B gets out as
    // well if InPV is set, and stays seated otherwise.
    if (!toAnyone && addressee != npc.ID && !ped->InPV) continue;
    const double d = std::sqrt((ped->X - pl.X) * (ped->X - pl.X) + (ped->Y - pl.Y) * (ped->Y - pl.Y) +
                               (ped->Z - pl.Z) * (ped->Z - pl.Z));
    // The limit itself is within reach: offsets of 40, 40 and 20 give the root of 3600, exactly
    // 60, and the person still gets out. InPV waives the limit.
    if (!ped->InPV && d > kGetOutReach) continue;
    followOnFoot("you told them to get out", npc);
  }
}

void bringCarToPlayer(const std::string& key, std::stop_token stop) {
  const SteadyTime start = clock().steadyNow();
  bool drove = false;
  SteadyTime lastDrive{};
  // The 180 s include fights and the walk to the car. When they run out, the job ends without
  // parking, memory or spoken line.
  while (clock().steadyNow() - start < 180s) {
    if (!clock().sleepFor(1500ms, stop) || stop.stop_requested()) return;
    const npcs::NPC npc = npcs::npcSnapshot(key);
    const SnapshotPtr world = currentWorld();
    // A missing snapshot, record or ped is taken as passing and tried again, unlike in
    // watchGetOut, where it ends the watch.
    if (!world || npc.ID.empty()) continue;
    const Ped* ped = world->ped(npc.ID);
    if (!ped) continue;
    if (ped->Dead) return;
    if (ped->Combat) continue;
    if (!(ped->Veh && ped->Drv)) {
      // Not driving means two things: before the first drive the person is still on the way to the
      // car, afterwards they have left it and the job is over.
      if (drove) return;
      continue;
    }
    drove = true;
    const Player& pl = world->PlayerState;
    // Offsets of 6 and 8 give a distance of 10, which already counts as arrived.
    if (std::hypot(ped->X - pl.X, ped->Y - pl.Y) <= kParkWithin) {
      actToPlayer(ActVerb::Park, npc.ID);
      noteCarTaken(npc);
      return;
    }
    const SteadyTime now = clock().steadyNow();
    // The first order goes out as soon as the person drives; later ones follow when more than 6 s
    // have passed, each with the player's current position, so a moving player is still found.
    if (lastDrive == SteadyTime{} || now - lastDrive > 6s) {
      lastDrive = now;
      // A player at 12.34, 5, 6 gives "12.3,5.0,6.0,10,fast".
      actToPlayer(ActVerb::DriveCar, npc.ID, fmt::format("{:.1f},{:.1f},{:.1f},10,fast", pl.X, pl.Y, pl.Z));
    }
  }
}

void noteCarTaken(const npcs::NPC& person) {
  const std::string player = npcs::playerName();
  npcs::addMemory(actions::storeKey(person), "You took a car for " + player + " and brought it to them.");
  std::string text = "(You just stole a car for " + player + " and pulled up next to them in it. One short line.)";
  // The callback owns copies of the id and text, since the turn may be granted after this function
  // has returned.
  dialogue::requestSpeak(1, "hijack-done", text, 0,
                         [id = person.ID, text](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                           dialogue::npcRespondT(id, "player", text, 1, turn);
                         });
}

void addMovementActions() {
  using actions::BuiltinAction;
  using actions::builtinRecord;
  using actions::Params;
  // The run functions capture nothing: the person comes in with each call, and the returned string
  // is the outcome.
  addBuiltin(
      BuiltinAction::FollowInCar,
      builtinRecord("Companion",
                    "You're with the player and they asked you to follow them in YOUR car: get in your car and "
                    "drive after them, whether they drive or walk (you pull up near them when they're on foot). A "
                    "fight comes first.",
                    "following the player, not fighting",
                    "gets in their own car (spawned nearby if it isn't), escorts the player's car or drives to "
                    "where the player is on foot; combat AI takes over in a fight",
                    [](const SnapshotPtr&, const npcs::NPC& person, const Params&) { return followInCar(person); }));
  addBuiltin(
      BuiltinAction::FollowOnFoot,
      builtinRecord("Companion",
                    "You're with the player and they want you on foot with them: they said to get out of the car "
                    "(\"get out\", \"hop out\", \"we're here\", \"let's walk\", \"park it, come on\") or asked you "
                    "to follow on foot. Get out of the car you're in (yours or theirs) and walk with them. Pick "
                    "this whenever they tell you to get out of the car.",
                    "following the player",
                    "ends any ride / following in their car, gets out of the vehicle, back to following the player "
                    "on foot",
                    [](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                      followOnFoot("asked", person);
                      return person.Name + " gets out and follows you on foot";
                    }));
  addBuiltin(
      BuiltinAction::WaitInCar,
      builtinRecord("Companion",
                    "You're with the player and they asked you to wait in the car: get back into the last car you "
                    "were in and wait there until they come back or call you (ComeAlong).",
                    "following the player, not waiting, not fighting",
                    "gets into the last vehicle they were in (their own at the wheel, the player's as a passenger) "
                    "and waits there, out of the follow loop",
                    [](const SnapshotPtr&, const npcs::NPC& person, const Params&) { return waitInCar(person); }));
  addBuiltin(BuiltinAction::HijackCarForPlayer,
             builtinRecord(
                 "Crime",
                 "Take the car the player is looking at for them: run over, pull out whoever's driving (if "
                 "anyone) and bring it to the player.",
                 "on foot, not fighting, the player is looking at a car",
                 "TASK_ENTER_VEHICLE with jacking on the vehicle the player looks at; then drives it over to the "
                 "player and stops",
                 [](const SnapshotPtr& world, const npcs::NPC& person, const Params&) {
                   // The only one of the five that uses the snapshot it is handed, because the
                   // target is whatever the player looks at in it.
                   return hijackCarForPlayer(world, person);
                 },
                 true));
  addBuiltin(
      BuiltinAction::ForcedToFollow,
      builtinRecord("Crime",
                    "The player is holding you at gunpoint and makes you come with them: you follow them, scared "
                    "and unwilling (no fighting for them, no friendship). Only when you're actually being forced.",
                    "not following, not police, the player is holding a weapon",
                    "the plain follower package (as before 2.0.16): follows the player without joining their side; "
                    "ends with StopFollowing (let go)",
                    [](const SnapshotPtr&, const npcs::NPC& person, const Params&) { return forcedToFollow(person); }));
}

}  // namespace corvane::companions
