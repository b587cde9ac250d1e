/*
 * Runs one polling job per companion that steers it by commands to the game, judging anew from the
 * current snapshot each round. Starting puts a State into a table under the person's key and hands
 * the same State to the job; stopping takes it out and raises its flag, which the loop notices
 * around its next sleep. Each round goes down a ladder, first match wins: combat, on foot, player
 * aboard, wrong seat or car, arrival at the waypoint, stuck, then driving or parking. The State
 * holds timestamps that keep commands from being repeated every round.
 */
#include "program/companions/carfollow.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/actions/vehicles_port.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/companions/packages.h"
#include "program/companions/vehicles_port.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kBusy = "Corvane_BusyPackage";

// Apart from the flag, only the loop touches these fields once the job runs, so they need no lock.
// Each run has its own State, so a stop followed by a new start cannot revive the old loop.
struct State {
  SteadyTime since{}, lastBusy{}, lastCmd{}, lastCar{}, lastExit{};
  std::string mode = "car";
  std::atomic<bool> stopped{false};  // set by stopCarFollow while the loop reads it
  bool playerInCar = false;
  double wpX = 0, wpY = 0;
  SteadyTime wpAt{}, wpSeen{};
  bool dismount = false;
  // Where and since when the car has stayed within 3 m; a zero sAt means no measurement is
  // running.
  double sX = 0, sY = 0;
  SteadyTime sAt{}, stuckSince{}, lastUnstick{};
  int unsticks = 0;
  bool wasIn = false;
};

struct Table {
  std::mutex mutex;  // the car-follow lock: guards loops
  std::unordered_map<std::string, std::shared_ptr<State>> loops;
};
Table& table() { return part<Table>(); }

// Zero means never: longer ago than any threshold.
bool over(SteadyTime t, SteadyTime now, Duration d) { return t == SteadyTime{} || now - t > d; }

void actFor(ActVerb verb, std::string_view ped, std::string_view target, std::string_view arg) {
  sendCmd(cmd::act(verb, ped, target, arg));
}

// Out-of-range values are replaced, not clamped: 0 and 121 both give the fallback.
std::int64_t within(std::int64_t v, std::int64_t fallback) { return v >= 1 && v <= 120 ? v : fallback; }

void busyOff(std::string_view ped) {
  actFor(ActVerb::Unbusy, ped, kZeroId, "");
  unregisterPackage(ped, kBusy);
}

void runCarFollow(const std::string& key, const npcs::NPC& given, const std::shared_ptr<State>& st,
                  std::stop_token stop) {
  // Reads the record again by key, so the busy state is lifted from the entity id it has now.
  auto exit = [&] {
    const npcs::NPC npc = npcs::npcSnapshot(key);
    if (!npc.ID.empty()) busyOff(npc.ID);
  };
  const std::string name = given.Name;
  for (;;) {
    if (st->stopped) return exit();
    if (!clock().sleepFor(1500ms, stop) || stop.stop_requested()) return exit();
    if (st->stopped) return exit();
    const npcs::NPC npc = npcs::npcSnapshot(key);
    if ((!npc.Following && !npc.Guard) || npc.Deceased) {
      // Frees the table entry; otherwise a later start would find the key taken and do nothing.
      stopCarFollow(key);
      return exit();
    }
    auto world = currentWorld();
    if (!world || gameState() != kPlaying) continue;
    const Ped* ped = world->ped(npc.ID);
    if (!ped || ped->Dead) continue;
    const Player& pl = world->PlayerState;
    const SteadyTime now = clock().steadyNow();
    if (ped->Combat || pl.Combat) {
      // Forgetting the last send makes the first round after the fight send busy again at once.
      st->lastBusy = {};
      continue;
    }
    // The busy order lasts 600000 ms and is renewed after 60 s, or sooner if its package has gone.
    if (over(st->lastBusy, now, 60s) || !hasPackage(npc.ID, kBusy)) {
      st->lastBusy = now;
      actFor(ActVerb::Busy, npc.ID, kZeroId, "600000,3000");
      registerPackage(npc.ID, kBusy, 40, 0, false, "none", "", "car_follow");
    }
    const double d = std::hypot(ped->X - pl.X, ped->Y - pl.Y);
    if (!ped->Veh) {
      st->sAt = {}, st->stuckSince = {}, st->unsticks = 0;
      if (st->wasIn) {
        st->wasIn = false;
        // Clearing this skips the 30 s wait between attempts, so the car is looked for in this
        // same round.
        st->lastCar = {};
        writeSessionLog("companion",
                        npc.Name + ": got out of their car on their own (a crash?): back in and after you");
      }
      if (!over(st->lastCar, now, 30s)) continue;
      st->lastCar = now;
      st->mode = "car";
      const actions::OwnCar car = portOf<actions::VehiclesPort>()->ownCarNear(npc);
      if (!car.ID.empty()) actFor(ActVerb::CarFollow, npc.ID, car.ID, "");
      else
        writeSessionLog("companion",
                        npc.Name + ": FollowInCar: no car for them (" + car.Note + "); trying again in 30 s");
      continue;
    }
    if (!st->wasIn) {
      st->wasIn = true;
      st->mode = "car";
    }
    const std::string mk = portOf<VehiclesPort>()->ownCarModel(npc);
    // An unknown model on either side counts as its own car, so missing data never sends the
    // companion out.
    const bool own = mk.empty() || ped->VMK.empty() || npcs::sameModel(mk, ped->VMK);
    if (ped->Drv && own && ped->InPV) continue;
    if (!(ped->Drv && own)) {
      // It stays seated while riding with a player on the move; otherwise it is told to get out at
      // most once in 8 s.
      if ((ped->InPV && pl.Veh && pl.Speed > 2) || !over(st->lastExit, now, 8s)) continue;
      st->lastExit = now;
      st->lastCar = {};
      st->mode = "car";
      actFor(ActVerb::LeaveVehicle, npc.ID, kZeroId, "");
      continue;
    }
    // Driving its own car without the player.
    if (pl.Veh && over(st->wpAt, now, 5s)) {
      const auto wp = portOf<VehiclesPort>()->waypointNow();
      if (wp.active) {
        // The last position is kept when no waypoint is active any more, for the arrival test
        // below.
        st->wpX = wp.x, st->wpY = wp.y;
        st->wpSeen = clock().steadyNow();
      }
      st->wpAt = clock().steadyNow();
    }
    // Catches the round in which the player has just got out, within 200 m of a waypoint seen in
    // the last 15 minutes. The companion may still be 400 m away: the flag stays set until its car
    // is within 200 m too, or the player gets back in.
    if (st->playerInCar && !pl.Veh && !over(st->wpSeen, now, 15min) &&
        std::hypot(pl.X - st->wpX, pl.Y - st->wpY) <= 200)
      st->dismount = true;
    if (pl.Veh) st->dismount = false;
    if (st->dismount && std::hypot(ped->X - st->wpX, ped->Y - st->wpY) <= 200) {
      stopCarFollow(key);
      busyOff(npc.ID);
      actFor(ActVerb::Park, npc.ID, kZeroId, "");
      (void)afterDelay("carFollowDismount", 2s, [id = npc.ID] { actFor(ActVerb::LeaveVehicle, id, kZeroId, ""); });
      publish("action", npc.Name, npc.Name + " parks and follows you on foot (you're there)");
      return;
    }
    // Must come after the test above, which compares it with the player's present state.
    st->playerInCar = pl.Veh;
    // Standing still counts as stuck only while the car ought to be moving.
    if (d > 60 || (d > 20 && pl.Speed > 2)) {
      if (st->sAt == SteadyTime{} || std::hypot(ped->X - st->sX, ped->Y - st->sY) > 3) {
        st->sX = ped->X, st->sY = ped->Y, st->sAt = now, st->stuckSince = {};
      } else if (now - st->sAt > 30s && over(st->lastUnstick, now, 20s)) {
        if (st->stuckSince == SteadyTime{}) st->stuckSince = st->sAt;
        // Setting lastCmd as well holds back the 15 s repeat of the drive order, which could cut
        // the backing up short.
        st->lastUnstick = st->lastCmd = now;
        ++st->unsticks;
        static constexpr int kBack[] = {1800, 2600, 1200};
        // The count is raised first, so the times run 2600, 1200, 1800 ms; after the first,
        // driving resumes at 2900 ms.
        const int ms = kBack[st->unsticks % 3];
        actFor(ActVerb::Unstick, npc.ID, kZeroId, std::to_string(ms));
        (void)afterDelay("carFollowUnstick", std::chrono::milliseconds(ms + 300),
                         [id = npc.ID] { actFor(ActVerb::DriveAfter, id, kZeroId, carFollowTimes()); });
        writeSessionLog(
            "companion",
            fmt::format("{}: stuck in their car ({:.0f} m behind you): backing up, then after you again", npc.Name, d));
        continue;
      }
    } else {
      st->sAt = {}, st->stuckSince = {}, st->unsticks = 0;
    }
    // The gap between 50 and 60 m prevents flapping: with the player on foot at 55 m, a parked car
    // stays parked and a driving one keeps coming.
    if (pl.Veh || d > 60 || (d > 50 && st->mode != "park")) {
      const std::string want = pl.Veh ? "after_car" : "after_foot";
      if (st->mode == want && !over(st->lastCmd, now, 15s)) continue;
      st->mode = want;
      st->lastCmd = now;
      actFor(ActVerb::DriveAfter, npc.ID, kZeroId, carFollowTimes());
    } else if (d <= 50 && st->mode != "park") {
      st->mode = "park";
      st->lastCmd = now;
      actFor(ActVerb::Park, npc.ID, kZeroId, "");
    }
  }
}

}  // namespace

bool carFollowing(std::string_view key) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  return t.loops.contains(std::string(key));
}

Result<void> startCarFollow(const npcs::NPC& person) {
  const std::string key = person.Key.empty() ? person.ID : person.Key;
  if (key.empty()) return fail("nobody to follow in a car");
  auto st = std::make_shared<State>();
  st->since = clock().steadyNow();
  {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    // Check and insertion are one step under the lock, so two callers cannot both start a loop;
    // the second gets success.
    if (!t.loops.try_emplace(key, st).second) return {};
  }
  auto started =
      startJob("carFollow", [key, person, st](std::stop_token stop) { runCarFollow(key, person, st, stop); });
  if (!started) stopCarFollow(key);
  return started;
}

void stopCarFollow(std::string_view key) {
  std::shared_ptr<State> gone;
  {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.loops.find(std::string(key));
    if (it == t.loops.end()) return;
    gone = it->second;
    t.loops.erase(it);
  }
  // The loop calls this on itself too, which works because it never holds the table lock.
  gone->stopped = true;
}

std::string carFollowTimes() {
  auto c = C();
  return fmt::format("{},{},{}", within(c->CarFollowNearS, 5), within(c->CarFollowMidS, 10),
                     within(c->CarFollowFarS, 20));
}

}  // namespace corvane::companions
