/*
 * Drives people to a place with one job per person, which heads for a spot by the road, parks and,
 * if asked, sends the person on by foot. A new target for someone already under way is written
 * into the running job's entry, and a generation number tells the job to give a fresh order and
 * not to end on the old target. Separately, detectDriving compares collision flags between
 * snapshots, counts crashes per driver and reports a driver with three recent ones through an
 * event, and for some also a memory and a request to speak. The prompt lines read these same run
 * and crash tables.
 */
#include "program/vehicles/drive.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/companions/carfollow.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/link/commands.h"
#include "program/memory/memory_store.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/vehicles/spawn_requests.h"
#include "program/vehicles/wheel.h"

namespace corvane::vehicles {
namespace {

using wheel::actFor;
using wheel::flat;
using wheel::pointArg;

using namespace std::chrono_literals;

struct Crashes {
  std::mutex mutex;                                               // the crash lock: guards the three maps
  std::unordered_map<std::string, std::vector<SteadyTime>> hits;  // oldest first
  // The flag from the previous snapshot; a collision counts only when it turns from false to true,
  // so a long scrape is one hit.
  std::unordered_map<std::string, bool> lastCollision;
  // When a driver was last reported, which holds back the next report.
  std::unordered_map<std::string, SteadyTime> lastKeepsCrash;
};
Crashes& crashes() { return part<Crashes>(); }

struct Entry {
  ParkRun run;
  std::uint64_t gen = 0;  // bumped with every new target
};
struct ParkRuns {
  std::mutex mutex;  // the park-run lock: guards runs and every field of every run
  std::unordered_map<std::string, Entry> runs;
};
ParkRuns& parkRuns() { return part<ParkRuns>(); }

// One run's task.
void runPark(const std::string& key, const std::string& ped0, std::stop_token stop) {
  auto& all = parkRuns();
  const SteadyTime started = clock().steadyNow();
  // Differs from the generation a run starts with, so the first pass is treated as a new target.
  std::uint64_t seenGen = ~std::uint64_t{0};
  // A zero time stands for none: no drive order given yet, or not slow at present.
  SteadyTime lastDrive{}, slowSince{}, lastAt{};
  double lastX = 0, lastY = 0;
  bool first = true;
  // Ends the run unless a new target came in since the pass read it; then the run goes on.
  auto finish = [&](std::uint64_t gen) {
    std::lock_guard lock(all.mutex);
    auto it = all.runs.find(key);
    if (it == all.runs.end()) return true;
    // Compare and erase share one lock with driveParkWalk's update. A new target therefore either
    // is seen here and keeps the run going, or finds no entry and starts a new job.
    if (it->second.gen != gen) return false;
    all.runs.erase(it);
    return true;
  };
  // The limit counts from the start of the job; a new target does not extend it.
  while (clock().steadyNow() - started < 12min) {
    ParkRun target;
    std::uint64_t gen = 0;
    {
      std::lock_guard lock(all.mutex);
      auto it = all.runs.find(key);
      if (it == all.runs.end()) return;
      target = it->second.run;
      gen = it->second.gen;
    }
    // The spot is looked up only when the target differs from the one it was found for. The lookup
    // runs without the lock, so the entry has to be found again before writing to it.
    if (!target.spotFor || target.forX != target.x || target.forY != target.y) {
      Position spot = parkSpot(target.x, target.y, target.z);
      std::lock_guard lock(all.mutex);
      if (auto it = all.runs.find(key); it != all.runs.end()) {
        ParkRun& r = it->second.run;
        r.px = spot.X, r.py = spot.Y, r.pz = spot.Z;
        // Records the target the spot was looked up for. If another arrived during the lookup, the
        // next pass sees the mismatch and looks again.
        r.forX = target.x, r.forY = target.y;
        r.spotFor = true;
        target = r;
      }
      lastDrive = {};
    }
    // A repeated request for the same coordinates does not trigger a new spot lookup, but it still
    // gets a fresh drive order through this test.
    if (gen != seenGen) {
      seenGen = gen;
      lastDrive = {};
    }
    auto world = currentWorld();
    const npcs::NPC npc = npcs::npcSnapshot(key);
    // The id is read again on each pass in case the person behind the key has a new one; ped0
    // serves when none is known.
    const std::string ped = npc.ID.empty() ? ped0 : npc.ID;
    const Ped* me = world ? world->ped(ped) : nullptr;
    // A person absent from the snapshot does not end the run: the pass does nothing and tries
    // again after a second.
    if (me) {
      if (me->Dead || me->Combat) {
        if (finish(gen)) return;
        continue;
      }
      // Without a vehicle there is nothing to park, so the person is sent to the target on foot,
      // whatever walk says, and the run ends.
      if (!me->Veh) {
        actFor(ActVerb::Goto, ped, pointArg(target.x, target.y, target.z));
        if (finish(gen)) return;
        continue;
      }
      const SteadyTime now = clock().steadyNow();
      double speed = 0;
      if (!first) {
        double secs = std::chrono::duration<double>(now - lastAt).count();
        // Speed is the distance covered since the last pass over the time between: 10 m in 2 s is
        // 5 m/s. The test keeps a zero interval from dividing.
        if (secs > 0) speed = flat(me->X, me->Y, lastX, lastY) / secs;
      }
      lastX = me->X, lastY = me->Y, lastAt = now;
      if (first || speed < 2.2) {
        // Keeps the start of the current slow spell; a pass at 2.2 m/s or more clears it, so slow
        // seconds do not add up across spells.
        if (slowSince == SteadyTime{}) slowSince = now;
      } else {
        slowSince = {};
      }
      first = false;
      const double slow = slowSince == SteadyTime{} ? 0 : std::chrono::duration<double>(now - slowSince).count();
      const double d = flat(me->X, me->Y, target.x, target.y);
      const int t = trafficAround(world.get(), ped, me->X, me->Y);
      // Near the target it parks at once, farther out only when the car has also been held up. At
      // 80 m, 3 s of crawling with six vehicles around is enough, but with five it drives on.
      // Being under 7 m from the chosen spot is enough alone.
      const bool park = d <= 30.5 || (d <= 61 && slow >= 4) || (d <= 91.4 && t >= 6 && slow >= 3) ||
                        flat(me->X, me->Y, target.px, target.py) < 7;
      if (park) {
        actFor(ActVerb::Park, ped, "");
        // Waits up to 8 times 0.7 s, or 5.6 s, for VS to drop below 0.8, then carries on either
        // way.
        for (int i = 0; i < 8; ++i) {
          if (!wheel::pause(700ms, stop)) return;
          auto w = currentWorld();
          const Ped* p = w ? w->ped(ped) : nullptr;
          if (p && p->VS < 0.8) break;
        }
        writeSessionLog("travel",
                        fmt::format("{} pulled over {} from {}", npc.Name.empty() ? ped : npc.Name, proximityText(t, d),
                                    target.name.empty() ? "where they were going" : target.name));
        if (target.walk) {
          actFor(ActVerb::LeaveVehicle, ped, "");
          // Leaves time to get out before the walking order follows.
          if (!wheel::pause(3s, stop)) return;
          actFor(ActVerb::Goto, ped, pointArg(target.x, target.y, target.z));
        }
        if (finish(gen)) return;
        continue;
      }
      // Passes come about every second, but the order is repeated only after 12 s unless a new
      // target or spot has reset lastDrive.
      if (lastDrive == SteadyTime{} || now - lastDrive > 12s) {
        actFor(ActVerb::DriveCar, ped, fmt::format("{:.1f},{:.1f},{:.1f},5", target.px, target.py, target.pz));
        lastDrive = now;
      }
    }
    if (!wheel::pause(1s, stop)) break;
  }
  // Reached at the time limit or on a stop during the pause above. The entry has to go, or the
  // next driveParkWalk would update a run that has no job.
  std::lock_guard lock(all.mutex);
  all.runs.erase(key);
}

}  // namespace

int trafficAround(const Snapshot* world, std::string_view driver, double x, double y) {
  if (!world) return 0;
  int n = 0;
  // Vehicles without a driver count too; the one this driver is at the wheel of does not.
  for (const VehInfo& v : world->Vehs)
    if (flat(v.X, v.Y, x, y) < 45 && (v.Drv.empty() || v.Drv != driver)) ++n;
  return n;
}

// Uses the same distance limits as the parking test in runPark, and traffic > 5 matches its t >=
// 6, so the limits in both should change together. Between 91.4 m and 800 m feet are rounded to
// 50: 200 m is 656.2 ft and reads 650.
std::string proximityText(int traffic, double metres) {
  const double feet = metres * 3.281;
  if (metres <= 30.5) return fmt::format("about {:.0f} ft away: you're there", feet);
  if (metres <= 61) return fmt::format("about {:.0f} ft away: close", feet);
  if (metres <= 91.4)
    return traffic > 5 ? fmt::format("about {:.0f} ft away, and traffic's bad: close enough to park and walk", feet)
                       : fmt::format("about {:.0f} ft away: nearly there", feet);
  if (metres >= 800) return fmt::format("about {:.1f} miles away", metres / 1609);
  return fmt::format("about {:.0f} ft away", std::round(feet / 50) * 50);
}

Position parkSpot(double x, double y, double z) {
  // A road node 70 or more from the target is refused, as parking there would leave too long a
  // walk; the target itself is used instead.
  if (auto node = roadNode(x, y, z); node && flat(node->X, node->Y, x, y) < 70) return {node->X, node->Y, node->Z};
  return {x, y, z};
}

Result<void> driveParkWalk(const std::string& place, bool walk, double x, double y, double z, const npcs::NPC& npc) {
  const std::string key = npc.Key.empty() ? npc.ID : npc.Key;
  if (key.empty()) return fail("nobody to drive");
  auto& all = parkRuns();
  {
    std::lock_guard lock(all.mutex);
    // An existing entry means a job is already running for this person: it picks up the new target
    // on a later pass, and success is returned without starting a second one.
    auto [it, fresh] = all.runs.try_emplace(key);
    ParkRun& r = it->second.run;
    r.x = x, r.y = y, r.z = z, r.name = place, r.walk = walk;
    // Raised under the same lock as the target fields, so a pass cannot read a new target with an
    // old number.
    ++it->second.gen;
    if (!fresh) return {};
  }
  auto started = startJob("driveParkWalk", [key, ped = npc.ID](std::stop_token stop) { runPark(key, ped, stop); });
  if (!started) {
    std::lock_guard lock(all.mutex);
    // An entry left without a job would make later calls for this person return success while
    // nobody drives.
    all.runs.erase(key);
  }
  return started;
}

std::optional<ParkRun> drivingTo(std::string_view key) {
  auto& all = parkRuns();
  std::lock_guard lock(all.mutex);
  auto it = all.runs.find(std::string(key));
  if (it == all.runs.end()) return std::nullopt;
  // Hands out a copy, since the running job and new requests change the entry under the lock.
  return it->second.run;
}

bool followsInOwnCar(std::string_view id) {
  if (companions::carFollowing(id)) return true;
  // The person may be listed as following under the memory key instead of the id, so both are
  // tried.
  const std::string key = memory::memKey(id);
  return !key.empty() && companions::carFollowing(key);
}

std::vector<std::string> driveNote(std::string_view key, std::string_view pedID) {
  auto run = drivingTo(key);
  if (!run) return {};
  auto world = currentWorld();
  const Ped* ped = world ? world->ped(pedID) : nullptr;
  if (!ped) return {};
  const int t = trafficAround(world.get(), ped->ID, ped->X, ped->Y);
  return {fmt::format("You're driving to {}: {}. You'll park on the street nearby and walk in.",
                      run->name.empty() ? "where you're going" : run->name,
                      proximityText(t, flat(ped->X, ped->Y, run->x, run->y)))};
}

// Snapshots have to come in order, because a hit is a change between two of them. Events, names
// and memories are handled after the crash lock is released.
void detectDriving(const Snapshot& current) {
  auto& c = crashes();
  const SteadyTime now = clock().steadyNow();
  std::vector<const Ped*> report;
  {
    std::lock_guard lock(c.mutex);
    std::unordered_set<std::string_view> seen;
    for (const Ped& p : current.Peds) {
      if (!p.Veh || !p.Drv || p.Dead || p.ID.empty()) continue;
      seen.insert(p.ID);
      // A driver not seen before starts as false, so a collision in the first snapshot at the
      // wheel counts.
      bool& flag = c.lastCollision[p.ID];
      const bool before = flag;
      flag = p.VC;
      if (!p.VC || before) continue;
      auto& hits = c.hits[p.ID];
      // Contacts less than 1.5 s apart are taken as one crash.
      if (!hits.empty() && now - hits.back() < 1500ms) continue;
      // After this the size is the number of hits in the last 90 s. Hits at 0, 40 and 85 s make
      // three; at 0, 50 and 95 s the first has dropped out and two are left.
      std::erase_if(hits, [&](SteadyTime t) { return now - t >= 90s; });
      hits.push_back(now);
      if (hits.size() >= 3) {
        auto last = c.lastKeepsCrash.find(p.ID);
        if (last == c.lastKeepsCrash.end() || now - last->second > 120s) {
          c.lastKeepsCrash[p.ID] = now;
          report.push_back(&p);
        }
      }
    }
    // Whoever is no longer at the wheel loses the flag and starts from false the next time.
    std::erase_if(c.lastCollision, [&](const auto& e) { return !seen.contains(e.first); });
    // Drivers with no hit in the last 120 s are forgotten (nothing of theirs counts any more), so the
    // watch does not keep everyone ever seen at a wheel.
    std::erase_if(c.hits, [&](const auto& e) { return e.second.empty() || now - e.second.back() > 120s; });
    std::erase_if(c.lastKeepsCrash, [&](const auto& e) { return now - e.second > 120s; });
  }
  for (const Ped* p : report) {
    const std::string name = npcs::npcName(p->ID);
    events::addEventData({.World = &current,
                          .Kind = "npc_keeps_crashing",
                          .Key = "keepscrash-" + p->ID,
                          .Window = 120s,
                          .Importance = 2,
                          .Text = name + " keeps crashing into things while driving",
                          .X = p->X,
                          .Y = p->Y,
                          .Z = p->Z,
                          .Actors = {p->ID},
                          .Narrate = false,
                          .Extra = Json{{"hits", 3}}});
    const npcs::NPC npc = npcs::npcSnapshot(p->ID);
    // For a person with no CVID who neither follows, guards nor rides in the player's car, the
    // event is all; no memory or speech follows.
    if (npc.CVID.empty() && !p->Follower && !p->Guard && !p->InPV) continue;
    if (!npc.Key.empty()) npcs::addMemory(npc.Key, "You kept crashing into things while driving.");
    static constexpr std::string_view kPrompt =
        "(You've crashed into things three times in the last minute or so while driving. You know it. React right "
        "now, as the driver: own it, blame the traffic or the car, or get rattled - whatever's you.)";
    // A request to speak queues a turn and returns: short work.
    runInBackground("keepsCrashing", [id = p->ID](std::stop_token) {
      dialogue::requestSpeak(2, "keeps-crashing", std::string(kPrompt), 0,
                             [id](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                               dialogue::npcRespondT(id, "player", std::string(kPrompt), 1, turn);
                             });
    });
  }
}

std::vector<std::string> crashNote(std::string_view ped) {
  auto& c = crashes();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(c.mutex);
  auto it = c.hits.find(std::string(ped));
  if (it == c.hits.end()) return {};
  // Counted again here because old hits are only trimmed when the driver hits something else. A
  // single recent hit gives no line.
  const auto n = std::ranges::count_if(it->second, [&](SteadyTime t) { return now - t < 90s; });
  if (n == 2) return {"You've bumped into things twice in the last minute or so while driving."};
  if (n >= 3)
    return {fmt::format("You've hit things {} times in the last minute and a half while driving. You know you keep "
                        "crashing.",
                        n)};
  return {};
}

void clearCrashWatch() {
  auto& c = crashes();
  std::lock_guard lock(c.mutex);
  c.hits.clear();
  c.lastCollision.clear();
  c.lastKeepsCrash.clear();
}

std::size_t crashWatchSize() {
  auto& c = crashes();
  std::lock_guard lock(c.mutex);
  // A driver held in both maps counts twice; the report times are not included.
  return c.hits.size() + c.lastCollision.size();
}

}  // namespace corvane::vehicles
