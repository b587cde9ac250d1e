/*
 * Remembers for a short time who left which car and where, so that a person taking the wheel soon
 * after can be matched to whoever left it; it also sends off a person left standing after a ride
 * with the player. csNoteExit fills the list, csEnteredDriver searches it and marks the taker in
 * tookCar, and csLeftDriver reads and removes that mark. One mutex guards both.
 */
#include "program/vehicles/carsense.h"

#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/companions/packages.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/vehicles/travel.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

struct CarExit {
  std::string who, mk;
  double x = 0, y = 0;
  SteadyTime at{};
  bool jkd = false;
};
struct CarExits {
  std::mutex mutex;            // the car-exit lock: guards exits and tookCar
  std::vector<CarExit> exits;  // oldest first
  std::unordered_map<std::string, bool> tookCar;
};
CarExits& carExits() { return part<CarExits>(); }

}  // namespace

void csNoteExit(const std::string& who, const std::string& modelKey, bool pulledOut, double x, double y) {
  auto& c = carExits();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(c.mutex);
  // Exits stay for 30 s while csEnteredDriver looks back less than 20 s, so this never drops one
  // that could still match.
  std::erase_if(c.exits, [&](const CarExit& e) { return now - e.at >= 30s; });
  c.exits.push_back({who, modelKey, x, y, now, pulledOut});
}

std::string csEnteredDriver(const std::string& who, const std::string& modelKey, double x, double y) {
  auto& c = carExits();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(c.mutex);
  for (const CarExit& e : c.exits) {
    // After an exit at (0, 0), entering the same model at (6, 8) 19 s later is 10 away and
    // matches; at (9, 12), 15 away, it does not.
    if (e.who == who || e.mk != modelKey || now - e.at >= 20s || std::hypot(e.x - x, e.y - y) >= 12) continue;
    c.tookCar[who] = true;
    return e.who;
  }
  // Taking the wheel without a match clears a mark left from an earlier car.
  c.tookCar.erase(who);
  return {};
}

// True when the car was not marked as taken. The mark is used up, so a second call returns true.
bool csLeftDriver(const std::string& who) {
  auto& c = carExits();
  std::lock_guard lock(c.mutex);
  auto it = c.tookCar.find(who);
  const bool took = it != c.tookCar.end() && it->second;
  if (it != c.tookCar.end()) c.tookCar.erase(it);
  return !took;
}

bool csPlayerTook() {
  auto& c = carExits();
  std::lock_guard lock(c.mutex);
  auto it = c.tookCar.find("player");
  return it != c.tookCar.end() && it->second;
}

std::string whoName(const std::string& id) { return id == "player" ? npcs::playerName() : npcs::npcName(id); }

// Blocks for up to about 126 s (6 s, then 60 passes of 2 s), so it needs a task of its own; a stop
// request ends it at the next sleep.
void afterLeftPlayersCar(const std::string& id, std::stop_token stop) {
  if (!clock().sleepFor(6s, stop)) return;
  bool leaves = false;
  for (int pass = 0; pass < 60 && !leaves; ++pass) {
    SnapshotPtr world = currentWorld();
    if (!world) {
      if (!clock().sleepFor(2s, stop)) return;
      continue;
    }
    const Ped* p = world->ped(id);
    if (!p || p->Dead || p->Veh || p->Follower || p->Guard || p->Combat || p->Flee) return;
    const npcs::NPC npc = npcs::npcSnapshot(id);
    if (npc.Following || npc.Guard || npc.Waiting) return;
    const bool still = p->MV.empty() || p->MV == "still";
    if (!companions::hasPackage(id, "Corvane_TalkPackage") && !p->Scen && still) {
      leaves = true;
      break;
    }
    if (!clock().sleepFor(2s, stop)) return;
    if (still || companions::hasPackage(id, "Corvane_TalkPackage")) continue;
    return;  // walked off on its own
  }
  // Still busy after all passes: the person is left alone.
  if (!leaves) return;
  const npcs::NPC npc = npcs::npcSnapshot(id);
  const std::string player = npcs::playerName();
  // Wandering off on foot is the fallback when there is no record or leaveByCar declines.
  if (!npc.Key.empty() && leaveByCar(npc)) {
    writeSessionLog("travel", npc.Name + " got out of " + player + "'s car and drives off");
    return;
  }
  sendCmd(cmd::act(ActVerb::Wander, id, kZeroId, ""));
  writeSessionLog("travel", npcs::npcName(id) + " got out of " + player + "'s car and wanders off");
}

std::size_t carExitCount() {
  auto& c = carExits();
  std::lock_guard lock(c.mutex);
  return c.exits.size();
}

void clearCarExits() {
  auto& c = carExits();
  std::lock_guard lock(c.mutex);
  c.exits.clear();
  c.tookCar.clear();
}

}  // namespace corvane::vehicles
