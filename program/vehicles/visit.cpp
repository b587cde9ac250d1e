/*
 * Brings a person into the game to see the player or another target, and records the trip as a
 * visit that a job of its own then runs. startVisitFull reserves the person's key, asks
 * visitorEntityFull for an entity, stores the visit and starts the job; with no game connected it
 * leaves the start to a waiting job that calls it again. visitorEntityFull goes down a ladder,
 * from an entity that already exists, through new spawns, to a passer-by of the same model. The
 * visits, the reserved keys and the waiting keys share one lock, which is not held during the slow
 * game calls.
 */
#include "program/vehicles/visit.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/companions/restoring/restoring.h"
#include "program/link/game_state.h"
#include "program/memory/relations.h"
#include "program/npcs/meetings.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/npcs/persistent.h"
#include "program/npcs/schedule.h"
#include "program/vehicles/carown.h"
#include "program/vehicles/cars.h"
#include "program/vehicles/phone_port.h"
#include "program/vehicles/rides.h"
#include "program/vehicles/roadtrail.h"
#include "program/vehicles/spawn_requests.h"
#include "program/vehicles/travel.h"
#include "program/vehicles/wheel.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using wheel::flat;
using wheel::pause;
using wheel::pointArg;

struct Visits {
  std::mutex mutex;  // visitLock
  std::unordered_map<std::string, VisitPtr> visits;
  std::unordered_set<std::string> starting;  // keys whose start is bringing the visitor in
  std::unordered_set<std::string> waiters;   // keys with a start waiting for the game
};
Visits& visits() { return part<Visits>(); }

// Every state other than these two counts as under way, so a newly added end state has to be
// listed here or it would block the person's next visit.
bool open(const Visit& v) { return v.State != "arrived" && v.State != "failed"; }

// The key under which visits, reservations and waiters are filed; a person without a record key is
// filed under their entity ID.
std::string keyOf(const npcs::NPC& npc) { return npc.Key.empty() ? npc.ID : npc.Key; }

void visitLog(const std::string& text) { writeSessionLog("visit", text); }

double dist3(double ax, double ay, double az, double bx, double by, double bz) {
  return std::hypot(ax - bx, ay - by, az - bz);
}

// Also true for an empty key, since the search finds no character other than a zero there either.
bool noLook(const std::string& modelKey) { return modelKey.find_first_not_of('0') == std::string::npos; }

// Every success of the ladder from the second rung on: the record plays that entity now.
Brought linked(const npcs::NPC& npc, const std::string& ent, std::string manner) {
  const std::string key = keyOf(npc);
  npcs::linkEntity(key, ent);
  npcs::withNPC(key, [](npcs::NPC& r) { r.Despawned = false; });
  return {ent, std::move(manner)};
}

// Uses the person's linked entity if the game confirms that it exists and still has the recorded
// model. Depending on distance and vehicle it is left alone, sent driving, sent to its own car, or
// placed behind the player. None means the caller has to find or make someone.
std::optional<Brought> existingVisitor(const Snapshot& world, const npcs::NPC& npc) {
  if (npc.ID.empty()) return std::nullopt;
  EntAnswer there = entityInfo(npc.ID);
  if (!there.answered || !there.info.Exists || !npcs::sameModel(there.info.MK, npc.ModelKey)) return std::nullopt;
  const Player& pl = world.PlayerState;
  const double d = flat(there.info.X, there.info.Y, pl.X, pl.Y);
  // Up to 120 m nothing is done. Up to 250 m that also holds for someone in a vehicle or when the
  // player is indoors: at 200 m outdoors a driver counts as around, a walker does not.
  if (d <= 120 || (d <= 250 && (there.info.Veh || pl.Interior != 0))) return Brought{npc.ID, "already around"};
  if (there.info.Veh) {
    wheel::actFor(ActVerb::DriveCar, npc.ID, pointArg(pl.X, pl.Y, pl.Z) + ",8,fast");
    return Brought{npc.ID, fmt::format("drives over ({:.0f} m away)", d)};
  }
  if (pl.Interior == 0) {
    // The car lookup wants a Ped, and this entity may be absent from the snapshot, so one is
    // filled from the game's own answer.
    Ped at;
    at.ID = npc.ID, at.X = there.info.X, at.Y = there.info.Y, at.Z = there.info.Z, at.MK = there.info.MK,
    at.Human = true;
    if (actions::OwnCar car = ownCarNearAt(world, npc, at); !car.ID.empty()) {
      wheel::actFor(ActVerb::TakeCar, npc.ID, "run", car.ID);
      (void)startJob("driveOverWhenIn", [id = npc.ID](std::stop_token stop) { driveOverWhenIn(id, stop); });
      return Brought{npc.ID, fmt::format("gets in their car and drives over ({:.0f} m away)", d)};
    }
  }
  npcs::placePed(npc.ID, spawnBehind(world, 30));
  return Brought{npc.ID, "brought up out of sight (they were far off)"};
}

// Handled: the answer (also an error); not handled: none.
std::optional<Result<Brought>> moveUniqueHere(const Snapshot& world, bool hostile, const npcs::NPC& npc) {
  // With a known ID only that entity is considered. Without one, the first free ped of the model
  // in snapshot order is taken, not the nearest.
  const Ped* ped = nullptr;
  if (!npc.ID.empty()) {
    if (auto found = inWorld(world, npc)) ped = world.ped(*found);
  } else {
    for (const Ped& p : world.Peds)
      if (!p.Dead && p.Human && !p.Follower && !p.Guard && !p.InPV && wheel::sameKey(p.MK, npc.ModelKey)) {
        ped = &p;
        break;
      }
  }
  // Nobody to move: the caller goes on to its spawning steps.
  if (!ped) return std::nullopt;
  // Tested before anything is ordered, so a refused character keeps its task and place.
  if (ped->Prot || (ped->Conv && ped->PC != 0))
    return Result<Brought>(
        fail(npc.Name + " is tied up in the story right now (a mission character): they can't come"));
  const Player& pl = world.PlayerState;
  const double was = dist3(ped->X, ped->Y, ped->Z, pl.X, pl.Y, pl.Z);
  wheel::actFor(ActVerb::Clear, ped->ID, "");
  npcs::placePed(ped->ID, spawnBehind(world, hostile ? 65 : 30));
  visitLog(fmt::format("{}: moved from {:.0f} m away instead of spawned (there's only one of them)", npc.Name, was));
  return Result<Brought>(linked(npc, ped->ID, "moved in from elsewhere (not spawned: there's only one of them)"));
}

std::string meetingCancelMemory(const std::string& place) {
  return "The plan changed: instead of meeting at " + place + ", you're going over to where " + npcs::playerName() +
         " is.";
}

// An open meeting of the person that is not only planned and lies more than 60 m from the player gives
// way to the visit.
void replaceMeeting(const std::string& key, const Snapshot& world) {
  std::optional<npcs::Meeting> open;
  // There is no break, so if several meetings of this person are open the last one listed is
  // taken.
  for (const npcs::Meeting& m : portOf<PhonePort>()->meetingList())
    if (m.Key == key && npcs::meetingOpen(m.State)) open = m;
  if (!open || open->State == "scheduled") return;
  const Player& pl = world.PlayerState;
  if (flat(open->X, open->Y, pl.X, pl.Y) <= 60) return;
  portOf<PhonePort>()->setMeeting(open->ID, "cancelled", "replaced by a visit");
  npcs::addMemory(key, meetingCancelMemory(open->Place));
}

void waitForGame(std::string target, bool urgent, std::string why, std::string bring, std::string by, npcs::NPC npc,
                 bool hostile, std::stop_token stop) {
  const std::string key = keyOf(npc);
  struct Done {
    std::string key;
    ~Done() {
      std::lock_guard lock(visitLock());
      visits().waiters.erase(key);
    }
  } done{key};
  // 2400 looks with 1.5 s before each give the game about an hour to come back; after that the
  // start is dropped.
  for (int look = 0; look < 2400; ++look) {
    if (!pause(1500ms, stop)) return;
    if (!currentWorld() || !isConnected() || gameState() == kPaused) continue;
    {
      // Given up before the start, because startVisitFull may find the game gone again, and it
      // queues no new waiter while the key is still held.
      std::lock_guard lock(visitLock());
      visits().waiters.erase(key);
    }
    auto started = startVisitFull(target, urgent, why, bring, by, npc, hostile);
    // Whoever asked was already told that the person is on the way, so a failure here goes to the
    // log.
    if (!started) visitLog(npc.Name + ": " + started.error().message);
    return;
  }
}

}  // namespace

// The mutex is not recursive: visitOf, visiting, visitStatus and clearVisits take it themselves
// and must not be called with it held.
std::mutex& visitLock() { return visits().mutex; }

// Either sign is enough: an affinity of -20 or lower counts as hostile even when the relation
// level is not "enemy".
bool hostileToPlayer(const npcs::NPC& npc) {
  const memory::Relation r = memory::getRelation(keyOf(npc), "player");
  return memory::relationLevel(r) == "enemy" || r.Affinity <= -20;
}

// Hands out a copy made under the lock, so the caller can read it while the visit's job goes on
// changing the record.
std::optional<Visit> visitOf(std::string_view key) {
  std::lock_guard lock(visitLock());
  auto& all = visits().visits;
  auto it = all.find(std::string(key));
  if (it == all.end()) return std::nullopt;
  return *it->second;
}

// Finished visits stay in the map, so finding the key is not enough; the state decides.
bool visiting(std::string_view key) {
  std::lock_guard lock(visitLock());
  auto& all = visits().visits;
  auto it = all.find(std::string(key));
  return it != all.end() && open(*it->second);
}

Json visitStatus() {
  Json rows = Json::array();
  const SystemTime now = clock().now();
  std::lock_guard lock(visitLock());
  // Filters by the start time and not by the state, so visits that arrived or failed are listed
  // too until ten minutes after they set off.
  for (const auto& [key, v] : visits().visits)
    if (now - v->Started.at() < 10min)
      rows.push_back(
          Json{{"name", v->Name}, {"target", v->TargetName}, {"state", v->State}, {"started", formatTime(v->Started)}});
  return rows;
}

void clearVisits() {
  std::lock_guard lock(visitLock());
  // Each visit's job holds its own shared pointer, so erasing the map entry does not destroy the
  // record; the state is what tells its holder that the visit is over.
  for (auto& [key, v] : visits().visits) v->State = "failed";
  visits().visits.clear();
  visits().starting.clear();
}

// Picks the free ped of the same model with the lowest score within 250 m. Peds that already play
// a persona are left out, so that one entity does not stand for two people.
std::optional<PasserBy> passerByFor(const Snapshot& world, const npcs::NPC& npc,
                                    const std::vector<std::string>& personas) {
  const Player& pl = world.PlayerState;
  std::optional<PasserBy> best;
  for (const Ped& p : world.Peds) {
    if (p.Dead || !p.Human || p.Prot || p.PC != 0 || p.Follower || p.Guard || p.InPV) continue;
    if (std::ranges::find(personas, p.ID) != personas.end() || !wheel::sameKey(p.MK, npc.ModelKey)) continue;
    const double d = dist3(p.X, p.Y, p.Z, pl.X, pl.Y, pl.Z);
    if (d > 250) continue;
    // The score starts as the distance in metres. A driver gets 200 off, so one at 180 m scores
    // -20 and beats a walker at 5 m. The addition below makes a ped at 20 m score 120, behind one
    // at 100 m.
    double score = d;
    if (p.Veh && p.Drv) score -= 200;
    if (p.SX && *p.SX > 0 && *p.SX < 1 && d < 30) score += 100;
    if (!best || score < best->score) best = PasserBy{p.ID, p.Veh, score};
  }
  return best;
}

// Looks every 2 seconds for up to 90 seconds and gives a single driving order. The player's
// position is read once the person is in the vehicle, so the order leads to where the player is by
// then.
void driveOverWhenIn(const std::string& entity, std::stop_token stop) {
  const SteadyTime until = clock().steadyNow() + 90s;
  while (clock().steadyNow() < until && !stop.stop_requested()) {
    EntAnswer there = entityInfo(entity);
    if (!there.answered || !there.info.Exists) return;
    if (there.info.Veh) {
      if (auto world = currentWorld()) {
        const Player& pl = world->PlayerState;
        wheel::actFor(ActVerb::DriveCar, entity, pointArg(pl.X, pl.Y, pl.Z) + ",8,fast");
      }
      return;
    }
    if (!pause(2s, stop)) return;
  }
}

// Spawns the person beside a road 260 to 420 m away, from where they can get their own car. The
// result is not linked to the record here; visitorEntityFull does that.
Result<Brought> spawnVisitorOnFootFar(const Snapshot& world, bool hostile, const npcs::NPC& given) {
  const std::string key = keyOf(given);
  // Must come before the snapshot below, which is read again so that it can include a car recorded
  // just now.
  ensureCarAny(key);
  npcs::NPC npc = npcs::npcSnapshot(key);
  if (npc.Key.empty()) npc = given;
  const auto car = carOf(npc);
  // visitorEntityFull compares this exact text to stop trying for a car, so both places have to
  // change together.
  if (!car || carMK(car).empty()) return fail("no car on record");
  if (npc.ModelKey.empty()) return fail("no ped model recorded");
  const Player& pl = world.PlayerState;
  // Tried in this order, each distance with all five turns before the next: straight behind first,
  // then 40 and 80 degrees to either side.
  static constexpr double kNear[] = {300, 270, 340, 380};
  static constexpr double kHostile[] = {360, 320, 400};
  static constexpr double kTurns[] = {0, 40, -40, 80, -80};
  std::optional<RoadSpot> spot;
  auto tryAt = [&](double distance) {
    for (double turn : kTurns) {
      const Position at = spawnBehindTurn(world, distance, turn);
      auto node = roadNode(at.X, at.Y, at.Z);
      if (!node) continue;
      const double d = flat(node->X, node->Y, pl.X, pl.Y);
      // The road node can lie well away from the point asked for, so its own distance to the
      // player is checked again.
      if (d < 260 || d > 420) continue;
      // Shifts the spot 3.5 m off the node according to the road heading: a heading of 0 moves it
      // along X, 90 along Y.
      const double h = node->H * std::numbers::pi / 180;
      spot = RoadSpot{node->X + std::cos(h) * 3.5, node->Y + std::sin(h) * 3.5, node->Z, node->H};
      return true;
    }
    return false;
  };
  if (hostile) {
    for (double d : kHostile)
      if (tryAt(d)) break;
  } else {
    for (double d : kNear)
      if (tryAt(d)) break;
  }
  if (!spot) spot = trailSpot(pl.X, pl.Y, 260, 420, 320);
  if (!spot) return fail("no road 260-420 m away found");
  auto ent = spawnPersonAt(spot->X, spot->Y, spot->Z + 0.5, spot->H, npc);
  if (!ent) return std::unexpected(ent.error());
  // Not being seen within 3 seconds is not yet a failure: the game is asked directly. Only without
  // a confirmed entity is the spawn released, so that no stray is left behind when the caller
  // tries something else.
  if (!waitSeen(*ent, 3s)) {
    EntAnswer there = entityInfo(*ent);
    if (!there.answered || !there.info.Exists) {
      wheel::actFor(ActVerb::Release, *ent, "");
      return fail("the spawned visitor didn't show up in the game");
    }
  }
  return Brought{*ent, fmt::format("on foot {:.0f} m away, getting their {}", flat(spot->X, spot->Y, pl.X, pl.Y),
                                   car->Name.empty() ? "car" : car->Name)};
}

// Each step runs only if the ones before gave nobody, and each success links the entity to the
// person's record. An error means that not even a passer-by could be found. Can block for many
// seconds through the car lookup and the spawn waits.
Result<Brought> visitorEntityFull(const Snapshot& world, const std::string& by, bool hostile, const npcs::NPC& given) {
  const std::string key = keyOf(given);
  npcs::NPC npc = given;
  const Player& pl = world.PlayerState;
  if (!npc.ID.empty()) {
    // The search may return another entity than the recorded one, so the link and the local copy
    // are both updated before the distance is judged. Someone too far away falls through to
    // existingVisitor with that ID.
    if (auto found = inWorld(world, npc)) {
      if (const Ped* ped = world.ped(*found); ped && !ped->Dead) {
        npcs::linkEntity(key, *found);
        npc.ID = *found;
        const double d = dist3(ped->X, ped->Y, ped->Z, pl.X, pl.Y, pl.Z);
        if (d <= 120 || (d <= 250 && (ped->Veh || pl.Interior != 0))) return Brought{*found, "already around"};
      }
    }
  }
  if (auto there = existingVisitor(world, npc)) return linked(npc, there->ent, there->manner);
  // Checked only now, because an entity already in the world needs no spawn, while the steps below
  // find or create people by their model.
  if (noLook(npc.ModelKey)) return fail(npc.Name + "'s look (ped model) wasn't recorded, so nobody can play them");
  // Has to precede the spawns, or a second copy of a one-of-a-kind character could appear.
  if (uniqueCharacter(npc))
    if (auto moved = moveUniqueHere(world, hostile, npc)) return *moved;
  if (!given.Key.empty()) {
    ensureCar(key);
    if (npcs::NPC fresh = npcs::npcSnapshot(key); !fresh.Key.empty()) npc = fresh;
  }
  std::string error;
  // With the player indoors the car steps are skipped, unless the visit was asked for by car.
  if (pl.Interior == 0 || by == "car") {
    for (int attempt = 0; attempt < 2; ++attempt) {
      // The second attempt takes a fresh snapshot, since the player may have moved during the
      // first. A missing car ends the loop at once, as trying again from another place would not
      // supply one.
      auto latest = attempt == 0 ? nullptr : currentWorld();
      const Snapshot& now = latest ? *latest : world;
      auto onFoot = spawnVisitorOnFootFar(now, hostile, npc);
      if (onFoot) return linked(npc, onFoot->ent, onFoot->manner);
      if (onFoot.error().message == "no car on record") {
        error = onFoot.error().message;
        break;
      }
      visitLog(npc.Name + ": not on foot by their car (" + onFoot.error().message + "); spawned at the wheel instead");
      auto inCar = spawnInCarMin(now, hostile, 0, npc);
      if (inCar) return linked(npc, inCar->ped, inCar->manner);
      error = inCar.error().message;
      if (error == "no car on record") break;
    }
    visitLog(npc.Name + ": no car spawn (" + error + ")");
  }
  // A hostile visitor starts 65 m behind the player instead of 30.
  const Position at = spawnBehind(world, hostile ? 65 : 30);
  auto onFoot = spawnPersonAt(at.X, at.Y, at.Z, pl.H, npc);
  if (onFoot) return linked(npc, *onFoot, "spawned out of view, on foot");
  visitLog(npc.Name + ": spawn failed (" + onFoot.error().message + "), a passer-by of the same look plays them");
  std::vector<std::string> ids;
  for (const npcs::NPC& p : npcs::personas())
    if (!p.ID.empty()) ids.push_back(p.ID);
  auto stand = passerByFor(world, npc, ids);
  if (!stand) return fail("they couldn't be spawned and nobody who looks like " + npc.Name + " is around to play them");
  return linked(npc, stand->ent,
                stand->inVehicle ? "they drive up (a driver of the same look takes their place)"
                                 : "a passer-by of the same look takes their place");
}

Result<std::string> startVisitB(const std::string& target, bool urgent, const std::string& why,
                                const std::string& bring, const npcs::NPC& npc) {
  return startVisitFull(target, urgent, why, bring, "", npc, false);
}

Result<std::string> startHostileVisit(const std::string& by, const std::string& why, const npcs::NPC& npc) {
  return startVisitFull("player", true, why.empty() ? "coming after them" : why, "", by, npc, true);
}

// Returns a sentence for whoever asked, or an error if the person cannot set off. Being already on
// the way, or waiting for the game, counts as success, so repeated calls are harmless.
Result<std::string> startVisitFull(const std::string& targetIn, bool urgent, const std::string& why,
                                   const std::string& bring, const std::string& byIn, const npcs::NPC& npc,
                                   bool hostile) {
  if (npc.Deceased) return fail(npc.Name + " is dead");
  const std::string key = keyOf(npc);
  auto world = currentWorld();
  if (!world || !isConnected()) {
    // One waiter per person: a second start while the game is away joins the first.
    bool first = false;
    {
      std::lock_guard lock(visitLock());
      first = visits().waiters.insert(key).second;
    }
    if (first) {
      auto waiting = startJob("visitWaitForGame", [=](std::stop_token stop) {
        waitForGame(targetIn, urgent, why, bring, byIn, npc, hostile, stop);
      });
      if (!waiting) {
        {
          // Without this the key would stay taken with no job behind it, and later starts would
          // join a wait that never ends.
          std::lock_guard lock(visitLock());
          visits().waiters.erase(key);
        }
        return fail(npc.Name + " can't set off: " + waiting.error().message);
      }
    }
    return npc.Name + " is on the way (once the game is back)";
  }
  std::string target = targetIn.empty() ? "player" : targetIn;
  if (target == "player") {
    portOf<PhonePort>()->encounterHow(key, "visit");
    replaceMeeting(key, *world);
  }
  const std::string targetName = target == "player" ? npcs::playerName() : npcs::npcName(target);
  // Any other target has to be in the current snapshot, which also gives the destination stored
  // further down.
  const Ped* targetPed = target == "player" ? nullptr : world->ped(target);
  if (target != "player" && !targetPed)
    return fail(targetName + " isn't near the player, so nobody would see the visit");
  // A person waiting in a car for a ride cannot do both; the ride is ended before the visit is
  // reserved.
  if (target == "player" && activeRide(key) && failActiveRide(key, ""))
    visitLog(npc.Name + ": stopped waiting in the car; drives over to " + targetName + " instead");
  {
    std::lock_guard lock(visitLock());
    auto& all = visits();
    // A finished visit under the same key does not stop a new one; its entry is replaced when the
    // new visit is stored.
    if (auto it = all.visits.find(key); it != all.visits.end() && open(*it->second))
      return npc.Name + " is already on the way";
    // The key is held from here to the store, so that an overlapping start gives one visit and one loop.
    if (!all.starting.insert(key).second) return npc.Name + " is already on the way";
  }
  // Gives the reserved key back if anything throws before the visit is stored; otherwise the
  // person would count as on the way for good.
  struct Free {
    std::string key;
    bool armed = true;
    ~Free() {
      if (!armed) return;
      std::lock_guard lock(visitLock());
      visits().starting.erase(key);
    }
  } free{key};

  std::string by = byIn;
  const Player& pl = world->PlayerState;
  // Overrides the requested way while the player is driving at more than 4.47, which also keeps
  // the car steps open.
  if (target == "player" && pl.Veh && pl.Speed > 4.47) by = "car";
  std::string ent, manner;
  // Done without the lock because it can take many seconds; the reserved key keeps other starts
  // out meanwhile. A failure does not end the visit: it is stored with an empty entity.
  if (auto in = visitorEntityFull(*world, by, hostile, npc)) {
    ent = in->ent, manner = in->manner;
  } else {
    visitLog(npc.Name + ": not in the world yet (" + in.error().message + "); trying again");
    manner = "being brought into the world";
  }
  auto visit = std::make_shared<Visit>();
  Visit& v = *visit;
  v.Key = key, v.Name = npc.Name, v.Target = target, v.TargetName = targetName, v.Ent = ent, v.Urgent = urgent;
  v.State = "setting_off", v.Started = timeNow(), v.Why = why, v.Bring = bring, v.By = by,
  v.From = npcs::comingFrom(npc);
  v.Hostile = hostile;
  if (target == "player") {
    v.DestX = pl.X, v.DestY = pl.Y, v.DestZ = pl.Z, v.destSet = true;
  } else if (targetPed) {
    v.DestX = targetPed->X, v.DestY = targetPed->Y, v.DestZ = targetPed->Z, v.destSet = true;
  }
  {
    // Storing the visit and freeing the key happen under one lock, so no other start can slip in
    // between. The guard is disarmed because a later start may hold the key by the time it is
    // destroyed.
    std::lock_guard lock(visitLock());
    visits().visits[key] = visit;
    visits().starting.erase(key);
    free.armed = false;
  }
  if (!ent.empty()) npcs::keepAlive(ent);
  if (!npc.Key.empty()) ensureCar(key);
  const std::string name = v.Name;  // the visit's own job may change its record from here on
  if (auto started = startJob("runVisit", [visit](std::stop_token stop) { runVisit(visit, stop); }); !started) {
    {
      std::lock_guard lock(visitLock());
      // Marked as failed so that visiting() turns false and the person can be sent again.
      visit->State = "failed";
    }
    visitLog(v.Name + ": the visit could not start (" + started.error().message + ")");
    return fail(v.Name + " can't set off: " + started.error().message);
  }
  // Said only once the visit runs: a refused one is told as such to whoever asked.
  visitLog(fmt::format("{} visits {} ({}; {})", name, targetName, manner, why));
  publish("action", name, fmt::format("{} is coming to see {} ({})", name, targetName, manner));
  return name + " is on the way";
}

// Turns the other friendly visitors to the player into companions along with the person of this
// key, provided they set off at about the same time and are already within 250 m.
void companionGroupOf(const std::string& key, const Time& started) {
  auto world = currentWorld();
  if (!world) return;
  const Player& pl = world->PlayerState;
  std::vector<std::string> ids;
  {
    std::lock_guard lock(visitLock());
    for (const auto& [other, v] : visits().visits) {
      if (other == key || v->Target != "player" || v->Hostile || v->State == "failed" || v->Ent.empty()) continue;
      // The gap counts in both directions: visits started 2:59 apart belong together, 3:00 apart
      // they do not.
      const auto apart = v->Started.at() - started.at();
      if (apart >= 3min || apart <= -3min) continue;
      // Only those who join now are marked: a visit marked as a companion stops its own approach, so one
      // still far off would stand where it was until the visit gave up. It joins when it arrives.
      const Ped* p = world->ped(v->Ent);
      if (!p || p->Dead || dist3(p->X, p->Y, p->Z, pl.X, pl.Y, pl.Z) > 250) continue;
      v->companion = true;
      ids.push_back(v->Ent);
    }
  }
  // Called after the lock is released, with the IDs collected above, so the companion code is free
  // to use the visit functions.
  for (const std::string& id : ids) companions::makeCompanion(id, "the group meet-up");
  companions::companionMeetGroup(key, "");
}

}  // namespace corvane::vehicles
