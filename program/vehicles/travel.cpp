/*
 * Gets a person to a place: on foot when near, in the vehicle they sit in, or by fetching their
 * own car. travel and leaveByCar choose the way; the slow part, fetchOwnCarAndDrive, runs as a job
 * that finds or spawns the car, sends the person to it and starts the drive once they are inside.
 * The on-the-way mark prevents a second fetch, a mutex per person keeps car lookups apart, and the
 * pending mark blocks another spawn while an unclear one may still turn up.
 */
#include "program/vehicles/travel.h"

#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "program/actions/act.h"
#include "program/actions/on_the_way.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/companions/carfollow.h"
#include "program/link/commands.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/schedule.h"
#include "program/vehicles/carlooks.h"
#include "program/vehicles/carown.h"
#include "program/vehicles/cars.h"
#include "program/vehicles/drive.h"
#include "program/vehicles/ridetexts.h"
#include "program/vehicles/roadtrail.h"
#include "program/vehicles/spawn_requests.h"
#include "program/vehicles/wheel.h"

namespace corvane::vehicles {
namespace {

using wheel::flat;
using wheel::pause;
using wheel::pointArg;
using wheel::sameKey;

using namespace std::chrono_literals;
using actions::OwnCar;

// Marks and locks are filed under this value, so a mark must be cleared under the same key it was
// set with.
std::string keyOf(const npcs::NPC& npc) { return npc.Key.empty() ? npc.ID : npc.Key; }

struct Locks {
  std::mutex mutex;  // ownCarLocksLock: guards locks
  std::unordered_map<std::string, std::shared_ptr<std::mutex>> locks;
};
Locks& locks() { return part<Locks>(); }

struct Pending {
  std::mutex mutex;  // pendingCarsLock: guards keys
  std::unordered_set<std::string> keys;
};
Pending& pending() { return part<Pending>(); }

// The walk to the car and the wait for the person to board take up to a minute: a job.
bool startFetch(double x, double y, double z, const npcs::NPC& npc) {
  if (startJob("fetchOwnCarAndDrive", [x, y, z, npc](std::stop_token) { fetchOwnCarAndDrive(x, y, z, npc); }))
    return true;
  // The job clears the mark when it ends; one that never started can't, and a mark left behind
  // would block the next fetch.
  actions::clearOnTheWay(keyOf(npc));
  return false;
}

// The person's car gets its look back: a police build, the parts seen in the game, or its paint.
void fitCar(const std::string& car, const npcs::NPC& npc) {
  runInBackground("fitOwnCar", [car, npc](std::stop_token) { fitOwnCar(car, npc); });
}

struct Spot {
  double x, y, z, h;
};

}  // namespace

// The map lock covers just the lookup, so a caller can hold the returned mutex through slow
// requests without holding up other people.
std::shared_ptr<std::mutex> ownCarLock(std::string_view key) {
  auto& l = locks();
  std::lock_guard lock(l.mutex);
  auto& slot = l.locks[std::string(key)];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

void notePendingCar(std::string_view key, bool on) {
  auto& p = pending();
  std::lock_guard lock(p.mutex);
  if (on) p.keys.insert(std::string(key));
  else p.keys.erase(std::string(key));
}

bool carSpawnPending(std::string_view key) {
  auto& p = pending();
  std::lock_guard lock(p.mutex);
  return p.keys.contains(std::string(key));
}

// Returns what the person is now doing, or an empty string when they stay put or nothing could be
// started.
std::string travel(bool run, double x, double y, double z, const npcs::NPC& npc) {
  auto world = currentWorld();
  const Ped* ped = world ? world->ped(npc.ID) : nullptr;
  if (!ped) return {};
  const bool companion =
      npc.Following || npc.Guard || ped->Follower || ped->Guard || companions::carFollowing(keyOf(npc));
  // A companion is held back unless they sit in a vehicle with InPV set; that case goes on to the
  // driving branch.
  if (companion && !(ped->Veh && ped->InPV)) {
    writeSessionLog("travel", npc.Name + " is your companion: stays with you instead of going off somewhere");
    return {};
  }
  if (ped->Veh) {
    if (!driveParkWalk("", true, x, y, z, npc)) return {};
    return "driving";
  }
  // Distance ignores height. An offset of 100 and 200 m is about 224 m and is walked; 200 and 200
  // is about 283 m and needs the car.
  if (flat(ped->X, ped->Y, x, y) < 250) {
    actions::act(ActVerb::Goto, "", pointArg(x, y, z) + (run ? ",run" : ""), npc);
    return "walking";
  }
  // When the mark isn't newly set, no second job starts and the answer is the same, as a fetch is
  // already under way.
  if (actions::markOnTheWay(keyOf(npc)) && !startFetch(x, y, z, npc)) return {};
  return "getting their car";
}

void fetchOwnCarAndDrive(double x, double y, double z, const npcs::NPC& npc) {
  // Clears the on-the-way mark on every return below, including a stop during a pause.
  struct Clear {
    std::string key;
    ~Clear() { actions::clearOnTheWay(key); }
  } clear{keyOf(npc)};
  OwnCar car = ownCarNear(npc);
  if (car.ID.empty()) {
    // One more look after a short pause, since the first may fail for a passing reason such as no
    // snapshot.
    if (!pause(1500ms)) return;
    car = ownCarNear(npc);
  }
  // The lookup can take many seconds: one who became a companion meanwhile stays with the player.
  if (const npcs::NPC now = npcs::npcSnapshot(clear.key); now.Following || now.Guard) {
    writeSessionLog("travel", npc.Name + " is your companion: stays with you instead of going off somewhere");
    return;
  }
  if (car.ID.empty()) {
    writeSessionLog("travel", npc.Name + ": couldn't get their own car (" + car.Note + "); walking");
    publish("action", npc.Name, npc.Name + " couldn't get their car (" + car.Note + ") and walks");
    actions::act(ActVerb::Goto, "", pointArg(x, y, z), npc);
    return;
  }
  actions::act(ActVerb::TakeCar, car.ID, "", npc);
  publish("action", npc.Name, npc.Name + " goes to their car (" + car.Note + ")");
  const SteadyTime took = clock().steadyNow();
  for (;;) {
    if (!pause(1s)) return;
    // Counted from the TakeCar order and checked about once a second; past 35 s the person walks
    // the whole way instead.
    if (clock().steadyNow() - took > 35s) {
      writeSessionLog("travel", npc.Name + " didn't get into their car in time; walking");
      actions::act(ActVerb::Goto, "", pointArg(x, y, z), npc);
      return;
    }
    auto world = currentWorld();
    if (!world) continue;
    const npcs::NPC now = npcs::npcSnapshot(clear.key);
    const Ped* ped = world->ped(now.ID.empty() ? npc.ID : now.ID);
    // Someone gone, dead or fighting gets no further order, not even the walk.
    if (!ped || ped->Dead || ped->Combat) return;
    if (ped->Veh) {
      if (auto driving = driveParkWalk("", true, x, y, z, now.Key.empty() ? npc : now); !driving) {
        writeSessionLog("travel", npc.Name + " stays: the drive could not start (" + driving.error().message + ")");
        return;
      }
      writeSessionLog("travel", npc.Name + " drives off in their own car");
      return;
    }
  }
}

OwnCar ownCarNear(const npcs::NPC& npc) {
  auto world = currentWorld();
  if (!world) return {"", "no game"};
  const Ped* ped = world->ped(npc.ID);
  if (!ped) return {"", "not in the world"};
  return ownCarNearAt(*world, npc, *ped);
}

OwnCar ownCarNearAt(const Snapshot& given, const npcs::NPC& givenNpc, const Ped& ped) {
  // Held to the end, spawning included: a second caller for the same person waits, then finds the
  // car noted by the first instead of spawning another.
  auto held = ownCarLock(keyOf(givenNpc));
  std::lock_guard one(*held);
  npcs::NPC npc = npcs::npcSnapshot(keyOf(givenNpc));
  if (npc.Key.empty()) npc = givenNpc;
  // Waiting for the lock can take long, so the newest snapshot is preferred; the person's position
  // still comes from the ped passed in.
  auto latest = currentWorld();
  const Snapshot& world = latest ? *latest : given;
  const double px = ped.X, py = ped.Y, pz = ped.Z, h = ped.H;

  if (npc.Police && !npc.Key.empty()) {
    ensurePoliceCar(npc.Key);
    npc = npcs::npcSnapshot(npc.Key);
  }
  auto car = carOf(npc);
  std::string mk = carMK(car);
  // Cheapest case first: an empty car of the recorded model within 12 m is noted as theirs, with
  // no request to the game.
  if (!mk.empty())
    for (const VehInfo& v : world.Vehs)
      if (v.Drv.empty() && v.Pax == 0 && sameKey(v.MK, mk) && flat(v.X, v.Y, px, py) < 12) {
        noteOwnCar(npc.Key, v.ID);
        return {v.ID, "right here"};
      }
  if (std::string noted = ownCarEnt(npc); !noted.empty()) {
    const VehInfo* there = nullptr;
    for (const VehInfo& v : world.Vehs)
      if (v.ID == noted) there = &v;
    if (there && there->Drv.empty() && flat(there->X, there->Y, px, py) < 80) return {noted, "parked nearby"};
    // Not usable from the snapshot, so the game is asked directly. The reach grows from 80 to 300
    // m, and the person may already be at the wheel, under either the stored or the live ID.
    EntAnswer info = entityInfo(noted);
    const EntInfo& i = info.info;
    if (info.answered && i.Exists && (i.MK.empty() || sameKey(i.MK, mk)) && flat(i.X, i.Y, px, py) < 300 &&
        (i.Drv.empty() || i.Drv == npc.ID || i.Drv == ped.ID))
      return {noted, "where they left it"};
  }
  // Only now is a missing car record filled in; the person is read again because the copy held
  // here predates that.
  if (!npc.Key.empty()) {
    ensureCarAny(npc.Key);
    npc = npcs::npcSnapshot(npc.Key);
  }
  car = carOf(npc);
  mk = carMK(car);
  if (!car || mk.empty()) return {"", "no car on record"};
  // An earlier spawn with an unclear outcome may still deliver; spawning now could leave the
  // person with two cars.
  if (carSpawnPending(keyOf(npc))) return {"", "spawn unclear: their car may still be on its way"};

  std::vector<Spot> spots;
  const double rad = h * std::numbers::pi / 180;
  const double fx = -std::sin(rad), fy = std::cos(rad), rx = std::cos(rad), ry = std::sin(rad);
  // Ahead, right, left, behind. At (100, 100) with heading 90 and d = 15 the probes are (85, 100),
  // (100, 115), (100, 85) and (115, 100).
  const std::pair<double, double> dirs[] = {{fx, fy}, {rx, ry}, {-rx, -ry}, {-fx, -fy}};
  for (double d : {15.0, 30.0}) {
    for (auto [dx, dy] : dirs) {
      auto node = roadNode(px + dx * d, py + dy * d, pz);
      if (!node) continue;
      const double away = flat(node->X, node->Y, px, py);
      // The node nearest to a probe may lie far from it, so the distance to the person is checked
      // again. The first fit ends both loops, leaving at most one spot from nodes.
      if (away >= 8 && away <= 80) {
        spots.push_back({node->X, node->Y, node->Z, node->H});
        break;
      }
    }
    if (!spots.empty()) break;
  }
  if (spots.empty()) {
    // Second choice: the driven-on point between 8 and 90 m away whose distance is closest to 18
    // m.
    if (auto trail = trailSpot(px, py, 8, 90, 18)) spots.push_back({trail->X, trail->Y, trail->Z, trail->H});
    const Player& pl = world.PlayerState;
    // The person's own interior decides, or the player's when the person is within 30 m of them.
    const bool indoors =
        (ped.Int && *ped.Int > 0) || (pl.Interior > 0 && std::hypot(px - pl.X, py - pl.Y, pz - pl.Z) < 30);
    if (!indoors) {
      double ax = px - pl.X, ay = py - pl.Y;
      const double len = std::hypot(ax, ay);
      // Points are laid out on the line leading away from the player. When both stand on the same
      // spot that line has no direction, so the person's heading serves.
      if (len < 0.5) ax = fx, ay = fy;
      else ax /= len, ay /= len;
      for (double d : {12.0, 9.0, 15.0}) spots.push_back({px + ax * d, py + ay * d, pz, h});
    }
    if (spots.empty()) {
      writeSessionLog("spawn", npc.Name + ": indoors with no road answering: no car spawned inside");
      return {"", "indoors"};
    }
    writeSessionLog("spawn", npc.Name +
                                 ": no road node answered near them; their car goes on a driven-on spot or a little "
                                 "way off them");
  }

  std::string made, error;
  // Returns true when trying must stop: a car was made, or the outcome is unclear. False means
  // that each spot surely gave nothing.
  auto trySpots = [&](const std::string& model, bool fit) {
    for (const Spot& s : spots) {
      auto got = spawnAt(SpawnKind::Vehicle, model, Position{s.x, s.y, s.z + 0.4}, s.h);
      if (got) {
        made = *got;
        if (fit) fitCar(made, npc);
        return true;
      }
      error = got.error().message;
      // A car may still appear here, so no other spot is tried; the job watches this one and
      // adopts a late arrival.
      if (!spawnSurelyNothing(error)) {
        const std::string key = keyOf(npc);
        (void)startJob("adoptLateCar",
                       [key, model, x = s.x, y = s.y](std::stop_token) { adoptLateCar(key, model, x, y); });
        return true;
      }
    }
    return false;
  };
  bool stopped = trySpots(mk, true);
  if (!stopped && made.empty()) {
    const std::string basic = basicCarMK();
    // The basic model is tried only after sure failures and isn't fitted, because the recorded
    // look belongs to another model.
    if (!basic.empty() && !npcs::sameModel(basic, mk)) trySpots(basic, false);
  }
  if (made.empty()) {
    if (!error.empty() && !spawnSurelyNothing(error)) return {"", "spawn unclear: " + error};
    return {"", "spawn failed: " + error};
  }
  noteOwnCar(npc.Key, made);
  return {made, car->Police ? "their " + car->Name : "their " + car->Color + " " + car->Name};
}

void adoptLateCar(const std::string& key, const std::string& modelKey, double x, double y) {
  notePendingCar(key, true);
  struct Clear {
    std::string key;
    // Lifts the block on new spawns however the watch ends.
    ~Clear() { notePendingCar(key, false); }
  } clear{key};
  for (int i = 0; i < 40; ++i) {
    if (!pause(1s)) return;
    auto world = currentWorld();
    if (!world) continue;
    for (const VehInfo& v : world->Vehs) {
      // Only a driverless car of the requested model less than 6 m from the requested spot is
      // taken for the late one.
      if (!v.Drv.empty() || !sameKey(v.MK, modelKey) || flat(v.X, v.Y, x, y) >= 6) continue;
      noteOwnCar(key, v.ID);
      writeSessionLog("spawn", npcs::npcName(key) + ": their car turned up late; it's theirs");
      const npcs::NPC npc = npcs::npcSnapshot(key);
      const std::string mk = carMK(carOf(npc));
      // A basic car that arrived in place of the recorded model keeps its own look, as in
      // ownCarNearAt.
      if (mk.empty() || npcs::sameModel(mk, modelKey)) fitCar(v.ID, npc);
      return;
    }
  }
}

bool leaveByCar(const npcs::NPC& npc) {
  std::optional<Place> dest = ownDestination(npc);
  if (!dest) {
    // ownDestination leaves out places near the player, so the stored home is tried next;
    // coordinates of 0, 0 count as no address.
    if (auto home = npcs::storedAddress(npcs::homeOf(npc)); home && (home->X != 0 || home->Y != 0)) {
      Place p;
      p.X = home->X, p.Y = home->Y, p.Z = home->Z;
      p.Name = home->Text.empty() ? "home" : home->Text;
      dest = p;
    }
  }
  if (!dest) return false;
  auto world = currentWorld();
  const Ped* ped = world ? world->ped(npc.ID) : nullptr;
  if (!ped || ped->Dead) return false;
  writeSessionLog("travel", npc.Name + " leaves by car for " + dest->Name);
  // Already at the wheel of a vehicle without InPV set: drive straight off, and report whether the
  // drive started.
  if (ped->Veh && ped->Drv && !ped->InPV) return driveParkWalk("", true, dest->X, dest->Y, dest->Z, npc).has_value();
  if (ped->Veh) actions::act(ActVerb::LeaveVehicle, kZeroId, "", npc);
  if (actions::markOnTheWay(keyOf(npc))) {
    auto leaving = startJob("leaveByCar", [key = keyOf(npc), npc, d = *dest](std::stop_token stop) {
      // The pause gives someone told to get out time to do so. A stop here comes before
      // fetchOwnCarAndDrive and its guard, so the mark is cleared by hand.
      if (!pause(2s, stop)) {
        actions::clearOnTheWay(key);
        return;
      }
      npcs::NPC fresh = npcs::npcSnapshot(key);
      fetchOwnCarAndDrive(d.X, d.Y, d.Z, fresh.Key.empty() ? npc : fresh);
    });
    if (!leaving) {
      actions::clearOnTheWay(keyOf(npc));
      return false;
    }
  }
  // Also reached when the person was already marked as on their way, which counts as leaving.
  return true;
}

}  // namespace corvane::vehicles
