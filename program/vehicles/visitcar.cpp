// The visit loop: one task per visit steers the visitor in, pass by pass, and ends the visit as arrived
// or failed; the map blips of visitors on the way; the texts and lines of a visit.
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include <fmt/format.h>

#include "program/actions/act.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/random.h"
#include "program/companions/companionpkgs.h"
#include "program/companions/friends/friends.h"
#include "program/companions/packages.h"
#include "program/config/config.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/link/game_state.h"
#include "program/memory/relations.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/senses/places.h"
#include "program/vehicles/carown.h"
#include "program/vehicles/phone_port.h"
#include "program/vehicles/spawn_requests.h"
#include "program/vehicles/travel.h"
#include "program/vehicles/visit.h"
#include "program/vehicles/wheel.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using wheel::flat;
using wheel::pause;
using wheel::pointArg;

// As the starting best distance it lets the first measured distance count as progress, however far
// off the visitor is.
constexpr double kFar = std::numeric_limits<double>::max();

// Both maps are keyed by the person: slots holds the blip number 0-3 they occupy, shown the last
// "entity|name" sent for it. An entry in shown goes when its slot goes, so a later blip for the
// same person is sent afresh.
struct Blips {
  std::mutex mutex;  // visitBlipLock
  std::map<std::string, int> slots;
  std::map<std::string, std::string> shown;
};
Blips& blips() { return part<Blips>(); }

// The loop's own state.
struct Loop {
  // Stands as the reason unless a pass replaces it; the visitor's death is the one case that does.
  // It ends up in the published notice and in the visitor's memory.
  std::string failReason = "they didn't get there in time";
  // A zero firstSeenAt means the visitor has not been seen in a snapshot since they were last
  // brought in. lastAttemptAt is also stamped when a stuck visitor is moved, so the two kinds of
  // help keep their distance in time.
  SteadyTime firstSeenAt{}, lastSeenAt{}, lastAttemptAt{}, progressAt{};
  // Counts failed attempts too. It sets the pause before the next one and which ways of bringing
  // the visitor in are still tried.
  int attempts = 0;
  double bestDistance = kFar;
  npcs::NPC record;
};

// A stamp that was never set counts as long past, so the first order, shout or attempt goes out
// without a wait.
bool over(SteadyTime since, SteadyTime now, Duration d) { return since == SteadyTime{} || now - since > d; }

void visitLog(const std::string& text) { writeSessionLog("visit", text); }

// The mutex is not recursive: f must not call locked again or anything that does, such as
// visitBlip. Copy values out through the result and do the slow work after it returns.
template <class F>
auto locked(F&& f) {
  std::lock_guard lock(visitLock());
  return f();
}

// How far the visitor's lines carry: they are said at these distances, farther than the people nearby.
constexpr double kHostileReach = 30, kChaseShoutReach = 45, kCallOutReach = 22;

void say(const Visit& v, int priority, const std::string& key, const std::string& to, const std::string& text,
         double carries, int depth = 1) {
  // The turn may be run after this function has returned, so the lambda owns copies of the entity
  // id and the text and holds no reference to the visit.
  dialogue::requestSpeak(priority, key, text, 0,
                         [ent = v.Ent, to, text, depth, carries](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                           dialogue::npcRespondT(ent, to, text, depth, turn, carries);
                         });
}

ActVerb companionVerb() { return cmd::companionScriptVerb(C()->CompanionScript); }

void arrivedEvent(const Visit& v, const Loop& loop) {
  events::emitEvent({.Type = "npc_visit_arrived",
                     .Data = Json{{"cv_id", loop.record.CVID}, {"target", v.TargetName}},
                     .Originator = v.Ent,
                     .Target = v.Target,
                     .Text = v.Name + " came to see " + v.TargetName,
                     .Importance = 3});
  // The event is for the others, this memory for the visitor. Hostile arrivals write their own
  // pair in pass, and someone who is already riding along as a companion ends the visit without
  // either.
  npcs::addMemory(v.Key, "You went to see " + v.TargetName);
}

void finishVisit(Visit& v, const Loop& loop) {
  // Comes before the locked block because visitBlip takes visitLock itself.
  visitBlip(v, false);
  const bool failed = locked([&] {
    // Whatever way the loop ended (death, an exception, a stop signal), a visit that did not
    // arrive is closed as failed here, so visiting() stops reporting it as open.
    if (v.State != "arrived") v.State = "failed";
    return v.State == "failed";
  });
  if (!failed) return;
  publish("action", v.Name, v.Name + "'s visit didn't happen: " + loop.failReason);
  npcs::addMemory(v.Key, "You meant to go see " + v.TargetName + " but didn't make it (" + loop.failReason +
                             "). You are NOT there waiting.");
  // The excuse goes out by text just for a friendly visit to the player by someone who is a
  // contact. The draw below 3 matches the three lines, so the two change together.
  if (v.Target == "player" && !v.Hostile && memory::getRelation(v.Key, "player").Contact) {
    static constexpr std::string_view kExcuses[] = {"ugh can't make it after all, something came up. sorry",
                                                    "change of plans, can't come by rn. my bad",
                                                    "not gonna make it, sorry. another time?"};
    portOf<PhonePort>()->npcTexts(v.Key, std::string(kExcuses[randomBelow(3)]), "visit");
  }
}

void resetWatch(Loop& loop, SteadyTime now) {
  // Needed whenever the visitor is put somewhere else. With an old best of 40 m and a new start
  // 300 m away, nothing before 37 m would count as progress and they would soon be taken for
  // stuck.
  loop.firstSeenAt = {};
  loop.bestDistance = kFar;
  loop.progressAt = now;
}

// Keeps the same person if the game still has them, whether driving, sent to their own car or
// placed behind the player. Otherwise it works through the spawns: far off beside their car, in a
// car, on foot behind the player, and last the ladder of visitorEntityFull.
void bringAgain(Visit& v, Loop& loop, const Snapshot& world, const std::string& why) {
  const SteadyTime now = clock().steadyNow();
  // Stamped before anything can fail, so an attempt that comes to nothing also lengthens the pause
  // before the next.
  loop.lastAttemptAt = now;
  ++loop.attempts;
  const npcs::NPC record = npcs::npcSnapshot(v.Key);
  if (record.Key.empty() || record.Deceased) return;
  const Player& pl = world.PlayerState;
  const std::string ent = locked([&] { return v.Ent; });
  if (!ent.empty()) {
    // A visitor missing from the snapshot may still exist in the game, so the game is asked. The
    // model must match the record too; an id that now belongs to a different look is not taken for
    // the visitor.
    EntAnswer there = entityInfo(ent);
    if (there.answered && there.info.Exists && npcs::sameModel(there.info.MK, record.ModelKey)) {
      if (companions::fightingNow(world, ent)) return;
      const double d = flat(there.info.X, there.info.Y, pl.X, pl.Y);
      // A driver within 800 m just gets a fresh order and keeps their car; the sighting and
      // progress stamps stay as they are, because nobody was moved.
      if (there.info.Veh && d < 800) {
        wheel::actFor(ActVerb::DriveCar, ent, pointArg(pl.X, pl.Y, pl.Z) + ",8,fast");
        visitLog(fmt::format("{}: {}; still driving over ({:.0f} m)", v.Name, why, d));
        return;
      }
      // Their own car is worth the detour just when the player is outdoors and more than 120 m
      // away. The ped is assembled from the game's answer because the snapshot may not contain it.
      if (pl.Interior == 0 && d > 120) {
        Ped at;
        at.ID = ent, at.X = there.info.X, at.Y = there.info.Y, at.Z = there.info.Z, at.MK = there.info.MK,
        at.Human = true;
        if (actions::OwnCar car = ownCarNearAt(world, record, at); !car.ID.empty()) {
          // The drive order has to wait until they sit in the car. That wait can last 90 s, so it
          // runs as a job of its own with its own copy of the id.
          wheel::actFor(ActVerb::TakeCar, ent, "run", car.ID);
          (void)startJob("driveOverWhenIn", [ent](std::stop_token stop) { driveOverWhenIn(ent, stop); });
          visitLog(v.Name + ": " + why + "; getting in their car to drive over");
          return;
        }
      }
      npcs::placePed(ent, spawnBehind(world, 28));
      locked([&] {
        // outOfCar is set because they now stand on foot and need no order to leave a vehicle; the
        // old parking spot belongs to the drive that was given up.
        v.By = "foot", v.parkSet = false, v.outOfCar = true;
        return 0;
      });
      resetWatch(loop, now);
      visitLog(v.Name + ": " + why + "; the same person brought up behind you");
      return;
    }
  }
  std::string error, newEnt;
  bool byCar = false;
  // attempts has already been raised, so the car is tried on the first and second attempt.
  // Indoors, for a hostile visitor or from the third attempt on, the visitor comes on foot.
  if (pl.Interior == 0 && !v.Hostile && loop.attempts <= 2) {
    if (auto far = spawnVisitorOnFootFar(world, false, record)) {
      // They are spawned on foot, but their own car waits beside them, so this counts as coming by
      // car.
      newEnt = far->ent, byCar = true;
    } else if (auto inCar = spawnInCarMin(world, false, 0, record)) {
      newEnt = inCar->ped, byCar = true;
    } else {
      error = inCar.error().message;
    }
  }
  if (newEnt.empty()) {
    if (!record.ModelKey.empty()) {
      // 28 behind the player on the first two attempts, 18 from the third on. Without a recorded
      // model there is nothing to spawn and the ladder has to find someone.
      const Position at = spawnBehind(world, loop.attempts <= 2 ? 28 : 18);
      auto spawned = spawnPersonAt(at.X, at.Y, at.Z, pl.H, record);
      if (spawned) newEnt = *spawned;
      else error = spawned.error().message;
    } else {
      error = "no ped model recorded";
    }
  }
  if (newEnt.empty()) {
    auto ladder = visitorEntityFull(world, "foot", v.Hostile, record);
    // The log line below shows this error, as it replaces those of the earlier ways.
    if (ladder) newEnt = ladder->ent;
    else error = ladder.error().message;
  }
  if (newEnt.empty()) {
    visitLog(v.Name + ": " + why + "; bringing them in failed (" + error + "), trying again");
    return;
  }
  // The old entity is let go once a replacement exists, and not before: after a failed attempt the
  // visit keeps its old id, and a later pass can still find that person.
  if (!ent.empty() && ent != newEnt) wheel::actFor(ActVerb::Release, ent, "");
  npcs::linkEntity(v.Key, newEnt);
  npcs::withNPC(v.Key, [](npcs::NPC& r) { r.Despawned = false; });
  locked([&] {
    v.Ent = newEnt, v.By = byCar ? "car" : "foot";
    // These flags described the previous body. Left set, outOfCar would keep the new one from
    // being told to leave the car, and parkSet would send them to the old spot.
    v.parkSet = false, v.outOfCar = false, v.chasing = false;
    return 0;
  });
  npcs::keepAlive(newEnt);
  resetWatch(loop, now);
  visitLog(v.Name + ": " + why + "; brought in again " + (byCar ? "in their car" : "on foot out of sight"));
}

// The arrival within 4 m.
void arriveClose(Visit& v, const Loop& loop) {
  locked([&] {
    v.State = "arrived";
    return 0;
  });
  arrivalLine(v);
  if (v.Target == "player") {
    (void)afterDelay("visitFollows", 4s, [ent = v.Ent, name = v.Name] {
      // Runs 4 s after the arrival line was requested, on copies of the id and name, since by then
      // the loop of this visit has ended.
      wheel::actFor(companionVerb(), ent, "");
      npcs::setFollowing(ent, true);
      publish("action", name, name + " is with you now (following)");
    });
  } else {
    // Someone visiting another person is set to talk with them instead of following.
    companions::applyTalkPackage(v.Ent, v.Target);
  }
  arrivedEvent(v, loop);
}

// One pass; false when the visit ends.
bool pass(Visit& v, Loop& loop) {
  auto world = currentWorld();
  // While the game is paused, in the background or not connected, the visit stays open and nothing
  // is ordered or judged from an old snapshot.
  if (!world || !isConnected() || gameState() == kPaused || gameState() == kInBackground) return true;
  const SteadyTime now = clock().steadyNow();
  const npcs::NPC listed = npcs::npcSnapshot(v.Key);
  // This is death in the visitor's record, which ends the visit. A dead ped whose record is not
  // marked so is handled further down by bringing the visitor in again.
  if (listed.Deceased) {
    loop.failReason = v.Name + " died";
    return false;
  }
  const std::string ent = locked([&] { return v.Ent; });
  if (ent.empty()) {
    // On the first pass without an entity lastAttemptAt is unset, so the first attempt starts at
    // once; the growing pause applies from the second.
    if (over(loop.lastAttemptAt, now, bringPause(loop.attempts))) bringAgain(v, loop, *world, "not in the world yet");
    return true;
  }
  const Ped* ped = world->ped(ent);
  if (!ped || ped->Dead) {
    // Two different absences: after a bring-in the visitor has 25 s to show up in a snapshot for
    // the first time, while one who was already seen may be missing for 40 s. Both also wait as
    // long since the last attempt, so a slow spawn is not doubled.
    const bool neverSeen =
        loop.firstSeenAt == SteadyTime{} && clock().now() - v.Started.at() > 25s && over(loop.lastAttemptAt, now, 25s);
    const bool lost =
        loop.firstSeenAt != SteadyTime{} && over(loop.lastSeenAt, now, 40s) && over(loop.lastAttemptAt, now, 40s);
    if (neverSeen || lost || (ped && ped->Dead)) bringAgain(v, loop, *world, "not in the game near you");
    return true;
  }
  loop.lastSeenAt = now;
  const bool companion = locked([&] { return v.companion; });
  // The blip marks someone on the way; as soon as they follow or guard the player it is taken off
  // the map.
  visitBlip(v, !(companion || ped->Follower || ped->Guard));
  const npcs::NPC fresh = npcs::npcSnapshot(v.Key);
  const Player& pl = world->PlayerState;
  // Already with the player, as a companion of this visit or in the player's vehicle: there is no
  // walking up left to do, so the visit closes quietly, without arrival line or event.
  if (v.Target == "player" && (fresh.Following || fresh.Guard || ped->Follower || ped->Guard) &&
      (ped->InPV || companion)) {
    locked([&] {
      v.State = "arrived";
      return 0;
    });
    visitLog(v.Name + ": with you now as your companion; the visit is done");
    return false;
  }
  // Progress is timed from the first sighting, so the time it took the visitor to appear is not
  // held against them.
  if (loop.firstSeenAt == SteadyTime{}) loop.firstSeenAt = loop.progressAt = now;
  if (v.Target == "player" && !v.chasing && !companion) {
    const double d = flat(ped->X, ped->Y, pl.X, pl.Y);
    // A gain must exceed 3 m to count, so milling about on one spot is not progress. With a best
    // of 240 m, 238 m changes nothing and 236 m restarts the 90 s.
    if (d < loop.bestDistance - 3) {
      loop.bestDistance = d, loop.progressAt = now;
    } else if (now - loop.progressAt > 90s && d > 100 && over(loop.lastAttemptAt, now, 60s) &&
               !companions::fightingNow(*world, ent)) {
      const Position at = spawnBehind(*world, 18);
      // Out of the vehicle first, since the move is for a person who walks the rest.
      if (ped->Veh) wheel::actFor(ActVerb::LeaveVehicle, ent, "");
      npcs::placePed(ent, at);
      locked([&] {
        // Clearing lastCmd lets the next pass give the walking order without waiting out the
        // interval of the last driving order.
        v.By = "foot", v.parkSet = false, v.outOfCar = true, v.lastCmd = {};
        return 0;
      });
      loop.lastAttemptAt = now, loop.bestDistance = kFar, loop.progressAt = now;
      visitLog(v.Name + ": stuck on the way; moved out of sight behind you to walk the rest");
      return true;
    }
  }
  if (!v.Bring.empty() && !v.brought) {
    // Set before the task starts, so the next pass, 1.5 s later, does not bring the friends a
    // second time. If it fails, that is published and the visit goes on without them.
    locked([&] { return v.brought = true; });
    runInBackground("visitBringAlong", [ent, bring = v.Bring, host = loop.record](std::stop_token) {
      auto done = companions::bringAlong(ent, bring, "", host);
      if (!done) publish("system", host.Name, "bring a friend: " + done.error().message);
    });
  }
  double tx = pl.X, ty = pl.Y, tz = pl.Z;
  if (v.Target != "player") {
    const Ped* t = world->ped(v.Target);
    // The person visited is not in this snapshot: no order is given until they are back, and the
    // visit stays open.
    if (!t) return true;
    tx = t->X, ty = t->Y, tz = t->Z;
  }
  const double dist = flat(ped->X, ped->Y, tx, ty);
  locked([&] {
    // The destination is fixed at the first pass that gets this far and does not follow the
    // target's steps; otherwise the parking spot would shift with them.
    if (!v.destSet) v.DestX = tx, v.DestY = ty, v.DestZ = tz, v.destSet = true;
    return 0;
  });
  // Re-aimed when the visitor is nearly there and the target has gone far. At 50 m from the old
  // destination with the target 300 m from it, a new one is set; with the target 200 m from it,
  // the old one stands.
  if (flat(ped->X, ped->Y, v.DestX, v.DestY) < 60 && flat(tx, ty, v.DestX, v.DestY) > 250) {
    locked([&] {
      v.DestX = tx, v.DestY = ty, v.DestZ = tz, v.parkSet = false, v.outOfCar = false;
      return 0;
    });
    visitLog(v.Name + ": you've moved on; heading for where you are now");
  }
  const std::string reason = visitReason(v);
  // Tests and stamps in one step: true means the order must now be sent. Keep it last in a
  // condition, or lastCmd is stamped for an order that another test then holds back. The different
  // orders share the one stamp.
  auto cmdOver = [&](Duration d) {
    return locked([&] {
      if (!over(v.lastCmd, now, d)) return false;
      v.lastCmd = now;
      return true;
    });
  };
  if (v.Hostile) {
    // Marked as done so that a hostile visitor sends no friendly text ahead and does not call out
    // a greeting.
    locked([&] { return v.texted = v.called = true; });
    if (dist <= kHostileReach && !v.attacked) {
      if (ped->Veh) {
        if (!v.outOfCar) {
          // The order to get out goes once; later passes wait here until the visitor stands on
          // foot, and then the attack follows.
          locked([&] { return v.outOfCar = true; });
          wheel::actFor(ActVerb::LeaveVehicle, ent, "");
        }
        return true;
      }
      locked([&] {
        v.attacked = true;
        // Arrived although it ends in a fight, so that finishVisit does not report a failed visit.
        v.State = "arrived";
        return 0;
      });
      actions::act(ActVerb::Attack, "", "", fresh.Key.empty() ? loop.record : fresh);
      // Said as a combat shout: the fight the attack starts would otherwise silence it.
      say(v, 2, "visit-hostile", "player",
          "(You came here to hurt " + v.TargetName +
              " and you've found them. One short, menacing line as you go for them" + reason + ".)",
          kHostileReach, dialogue::kShoutDepth);
      events::emitEvent({.Type = "npc_visit_arrived",
                         .Data = Json{{"cv_id", loop.record.CVID}, {"target", v.TargetName}, {"hostile", true}},
                         .Originator = ent,
                         .Target = v.Target,
                         .Text = v.Name + " came after " + v.TargetName + " to hurt them",
                         .Importance = 4});
      npcs::addMemory(v.Key, "You went after " + v.TargetName + " to hurt them.");
      return false;
    }
  }
  if (!v.texted && v.Target == "player" && dist > 35) {
    if (memory::getRelation(v.Key, "player").Contact)
      portOf<PhonePort>()->npcTexts(v.Key, visitText(ped->Veh), "visit");
  }
  // Set whether or not a text was sent. A visitor first seen within 35 m therefore sends none
  // later, even if the distance grows again.
  if (!v.texted) locked([&] { return v.texted = true; });
  if (v.Target == "player" && ped->Veh && pl.Veh) {
    // Speeds times 2.237 are miles per hour (see kMph in worldevents.cpp), so the chase starts
    // above about 10 mph. Speeding up again clears slowSince, so the 3 s of slow driving below
    // have to be unbroken.
    if (pl.Speed > 4.47) {
      locked([&] {
        v.State = "chasing", v.chasing = true, v.slowSince = {};
        return 0;
      });
      if (cmdOver(6s)) wheel::actFor(ActVerb::CarFollow, ent, "");
      if (dist < kChaseShoutReach && over(v.lastShout, now, 14s)) {
        locked([&] { return v.lastShout = now; });
        const std::string text =
            v.Hostile
                ? "(You're right behind " + v.TargetName +
                      "'s car, coming for them. SHOUT a threat out of your window: short, loud.)"
                : "(You're driving right behind " + v.TargetName + ", who's driving and hasn't noticed you" +
                      (v.From.empty() ? "" : ", coming from " + v.From) +
                      ". SHOUT out of your window to get their attention (by name if you know it) so they pull over: short, loud.)";
        say(v, 1, "visit-chase", "player", text, kChaseShoutReach);
      }
      return true;
    }
    if (v.chasing) {
      if (v.slowSince == SteadyTime{}) locked([&] { return v.slowSince = now; });
      if (now - v.slowSince < 3s) return true;
      // Beyond 12 m they drive up closer first. Within 12 m they get out, and stamping lastCmd
      // leaves them 5 s to do so before the first walking order.
      if (dist > 12) {
        if (cmdOver(5s)) wheel::actFor(ActVerb::DriveCar, ent, pointArg(tx, ty, tz) + ",8,fast");
      } else {
        locked([&] {
          v.chasing = false, v.outOfCar = true, v.lastCmd = now;
          return 0;
        });
        wheel::actFor(ActVerb::LeaveVehicle, ent, "");
      }
      return true;
    }
  }
  // Approach.
  if (ped->Veh && !v.parkSet) {
    double px = v.DestX, py = v.DestY, pz = v.DestZ;
    // The road lookup is done before the lock is taken. A node more than 45 m from the destination
    // is passed over and the car heads for the destination itself.
    if (auto node = roadNode(v.DestX, v.DestY, v.DestZ); node && flat(node->X, node->Y, v.DestX, v.DestY) <= 45) {
      // The node's angle is in degrees. The spot lies 3 m from the node along (cos, sin) of it: an
      // angle of 0 shifts it along X, 90 along Y.
      const double h = node->H * std::numbers::pi / 180;
      px = node->X + std::cos(h) * 3, py = node->Y + std::sin(h) * 3, pz = node->Z;
    }
    locked([&] {
      v.parkSet = true, v.parkX = px, v.parkY = py, v.parkZ = pz;
      return 0;
    });
  }
  // Being at the spot ends the drive even when the target is farther off than 30 m. Without this,
  // a visitor parked 40 m away would be sent every 8 s to where they already are.
  const bool nearSpot = v.parkSet && flat(ped->X, ped->Y, v.parkX, v.parkY) < 7;
  if (v.Target == "player" && !v.Hostile && !companion && !ped->Veh && dist <= 100) {
    // Set before the requests so that the next pass sees a companion and does not join them twice.
    // The local copy was read earlier in this pass, so the pass ends here and the arrival at 6 m
    // is left to a later one.
    locked([&] { return v.companion = true; });
    wheel::actFor(companionVerb(), ent, "");
    npcs::setFollowing(ent, true);
    publish("action", v.Name, v.Name + " is with you now (companion)");
    runInBackground("companionGroupOf",
                    [key = v.Key, started = v.Started](std::stop_token) { companionGroupOf(key, started); });
    return true;
  }
  if (companion && dist <= 6) {
    locked([&] {
      v.State = "arrived";
      return 0;
    });
    arrivalLine(v);
    arrivedEvent(v, loop);
    return false;
  }
  // A companion on foot is led by the companion script; walking orders from here would work
  // against it. One still in a vehicle goes on to the driving part.
  if (companion && !ped->Veh) return true;
  if (dist <= 4) {
    // With the player as target this is reached by someone still sitting in a vehicle, because a
    // friendly visitor on foot has joined as a companion well before 4 m.
    arriveClose(v, loop);
    return false;
  }
  if (ped->Veh) {
    if (dist > 30 && !nearSpot) {
      locked([&] { return v.State = "driving"; });
      if (cmdOver(8s))
        wheel::actFor(ActVerb::DriveCar, ent, fmt::format("{:.1f},{:.1f},{:.1f},3", v.parkX, v.parkY, v.parkZ));
    } else if (!v.outOfCar && cmdOver(3s)) {
      // One order to leave is enough; the flag is cleared again when the destination moves or a
      // new body is brought in.
      locked([&] { return v.outOfCar = true; });
      wheel::actFor(ActVerb::LeaveVehicle, ent, "");
    }
  } else {
    locked([&] { return v.State = "walking"; });
    if (cmdOver(5s)) {
      const npcs::NPC mover = npcs::npcSnapshot(v.Key);
      // Far from both destination and target they travel to the destination. 300 m from the
      // destination but 80 m from the target, they go straight to the target instead.
      if (flat(ped->X, ped->Y, v.DestX, v.DestY) > 250 && dist > 100) {
        travel(v.Urgent, v.DestX, v.DestY, v.DestZ, mover);
      } else if (dist > 250) {
        travel(v.Urgent, tx, ty, tz, mover);
      } else if (v.Target == "player") {
        wheel::actFor(ActVerb::Approach, ent, v.Urgent ? "run" : "");
      } else {
        wheel::actFor(ActVerb::Goto, ent, pointArg(tx, ty, tz) + (v.Urgent ? ",run" : ""));
      }
    }
  }
  // Friendly visitors to the player have become companions by now and hostile ones count as having
  // called, so this call goes to another person being visited.
  if (!v.called && dist <= kCallOutReach && !ped->Veh) {
    locked([&] { return v.called = true; });
    say(v, 1, "visit-call", v.Target,
        "(You've just arrived to see " + v.TargetName +
            " and you can see them from here. Call out to get their attention (by name if you know it)" + reason + ".)",
        kCallOutReach);
  }
  return true;
}

}  // namespace

Duration bringPause(int attempts) {
  if (attempts <= 1) return 10s;
  // Doubles per attempt: 20 s after two, 40 s after three, 80 s after four. Five would give 160 s
  // and is cut to 120 s; the limit of 4 on the shift keeps large counts from overflowing.
  return std::min<Duration>(120s, Duration(10s) * (1 << std::min(attempts - 1, 4)));
}

void runVisit(const VisitPtr& visit, std::stop_token stop) {
  Visit& v = *visit;
  Loop loop;
  // Only the visitor's record is copied, not the store.
  if (auto stored = npcs::personaOrNPC(v.Key); stored && stored->Key == v.Key) loop.record = std::move(*stored);
  else loop.record = npcs::npcSnapshot(v.Key);
  try {
    // The pause comes first, so the first pass runs 1.5 s after the start. A stop signal ends the
    // loop here, and finishVisit still closes the visit.
    while (pause(1500ms, stop)) {
      // State can also be ended from outside the loop; this notices it before another order goes
      // out.
      if (locked([&] { return !(v.State != "arrived" && v.State != "failed"); })) break;
      if (!pass(v, loop)) break;
    }
  } catch (const std::exception& e) {
    visitLog(v.Name + ": the visit stopped (" + e.what() + ")");
  }
  finishVisit(v, loop);
}

void visitBlip(const Visit& v, bool show) {
  // The fields are copied and visitLock released before the blip lock is taken, so the two are not
  // held together here.
  const auto [ent, name, hostile] = locked([&] { return std::tuple{v.Ent, v.Name, v.Hostile}; });
  auto& b = blips();
  std::lock_guard lock(b.mutex);
  auto slot = b.slots.find(v.Key);
  // A hostile visitor gets no blip. With show set they fall through to the removal below, so one
  // that was already up is taken down.
  if (show && !ent.empty() && !hostile) {
    if (slot == b.slots.end()) {
      // Takes the lowest free slot: with 0 and 2 held it gives 1. With four visitors shown a fifth
      // gets none for now, and the next pass that asks tries again.
      for (int s = 0; s < 4 && slot == b.slots.end(); ++s) {
        bool taken = false;
        for (const auto& [key, held] : b.slots) taken = taken || held == s;
        if (!taken) slot = b.slots.emplace(v.Key, s).first;
      }
      if (slot == b.slots.end()) return;
    }
    const std::string text = ent + "|" + name;
    // The loop asks on every pass, so an unchanged blip is not sent again. A visitor brought in
    // under a new entity id changes the text and is sent to the same slot.
    if (b.shown[v.Key] == text) return;
    b.shown[v.Key] = text;
    sendCmd(cmd::vblip(slot->second, ent, name));
    return;
  }
  if (slot != b.slots.end()) {
    // Sent while the blip lock is still held, so no other visitor can take the slot before it has
    // been switched off.
    sendCmd(cmd::vblipOff(slot->second));
    b.slots.erase(slot);
    b.shown.erase(v.Key);
  }
}

std::string visitText(bool inVehicle) {
  // The draws below, 5 and 4, are the sizes of these two lists; a line added here needs its number
  // raised.
  static constexpr std::string_view kCar[] = {"I'm close, be there in a minute", "almost there", "pulling up in a sec",
                                              "on my way, nearly there", "around the corner, don't go anywhere"};
  static constexpr std::string_view kFoot[] = {"I'm close, be there in a minute", "almost there, walking over",
                                               "nearly there", "round the corner, don't go anywhere"};
  return inVehicle ? std::string(kCar[randomBelow(5)]) : std::string(kFoot[randomBelow(4)]);
}

std::string visitReason(const Visit& v) {
  if (v.Target != "player") return "";
  // The last 8 messages; a thread of blanks counts as none and leaves the prompt without a reason.
  const std::string thread = portOf<PhonePort>()->threadText(v.Key, 8);
  if (thread.find_first_not_of(" \t\r\n") == std::string::npos) return "";
  std::string place;
  if (auto world = currentWorld()) {
    const Player& pl = world->PlayerState;
    place = templates::locationText(senses::locationAt(pl.Interior, static_cast<std::uint32_t>(pl.Street),
                                                       static_cast<std::uint32_t>(pl.Cross), pl.X, pl.Y));
  }
  if (place.empty()) place = "here";
  // Starts with ". " and ends without a full stop because the callers put it in mid-sentence and
  // add their own.
  return ". You came over to where " + v.TargetName + " is (" + place +
         "): THAT is the plan you two settled on; any other place mentioned earlier in the texts was replaced by it. The "
         "text conversation (newest last):\n" +
         thread +
         "\nWhat you say follows from the newest messages (if they were hurt, in trouble, stranded: check on them first). "
         "Don't bring up going somewhere else unless the newest texts say so";
}

void arrivalLine(const Visit& v) {
  // For a visit to someone other than the player and with From empty, this comes to "(You just
  // walked up to Sam in person. Say what you'd say right now.)".
  const std::string text = "(You just walked up to " + v.TargetName + " in person" +
                           (v.From.empty() ? "" : ", coming from " + v.From) + visitReason(v) +
                           ". Say what you'd say right now.)";
  say(v, 1, "visit-arrive", v.Target, text, 0);
}

}  // namespace corvane::vehicles
