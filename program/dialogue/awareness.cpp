/*
 * Turns the stream of game snapshots into short lines about what just happened nearby, for use in
 * what people know. awOnSnapshot compares each snapshot with the one before it, and comparePeople
 * and compareVehicles add a line to a bounded ring for each change they notice; happeningsFor
 * later picks the lines that one person could have noticed. Every ten seconds or so a slower pass
 * also sends companion names and lets companions learn each other's numbers. The mutex guards the
 * ring, the previous snapshot and the vehicle marks, while the other fields rely on a single task
 * making the awOnSnapshot calls.
 */
#include "program/dialogue/awareness.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/dialogue/nearby.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/memory/recall.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/phonenumbers.h"
#include "program/persona/pedtype.h"
#include "program/templates/companions_port.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

constexpr auto kPassEvery = 10s;
constexpr auto kSeenKept = 600s;
// A vehicle that drops out of the snapshots and returns sooner than this is not reported as
// driving up again.
constexpr auto kDroveUpAfter = 120s;
// An introduced pair is forgotten once the two have not been seen together for this long, so that a long
// session does not keep every pair it ever saw; meeting again later only teaches them the numbers they
// already know.
constexpr auto kPairKept = 30min;
constexpr std::size_t kMostPairs = 4096;
constexpr double kPeopleRange = 70;
constexpr double kHeardRange = 45;

struct Awareness {
  std::mutex mutex;            // the awareness mutex: guards ring, previous and seen
  std::deque<happening> ring;  // oldest first
  SnapshotPtr previous;
  std::map<std::string, SteadyTime, std::less<>> seen;  // vehicle id -> when last seen

  // The task that calls awOnSnapshot only.
  bool anyPass = false;
  SteadyTime lastPass{};
  std::unordered_map<std::string, SteadyTime> introduced;  // "a|b" -> when last seen together
  // Refilled at each comparison. The pointers lead into the previous snapshot and must not be used
  // once that call has ended.
  std::vector<const Ped*> people;                          // the previous snapshot's people by id
  std::vector<const VehInfo*> vehicles;                    // and its vehicles
};
Awareness& awareness() { return part<Awareness>(); }

std::string carText(std::string_view modelKey) {
  std::string info = vehicleInfo(modelKey);
  return info.empty() ? std::string("a car") : "a " + info;
}

// The list must be sorted by ID, as indexById leaves it; gives null when the id is absent.
template <class T>
const T* findById(const std::vector<const T*>& sorted, std::string_view id) {
  auto it =
      std::lower_bound(sorted.begin(), sorted.end(), id, [](const T* p, std::string_view key) { return p->ID < key; });
  return it != sorted.end() && (*it)->ID == id ? *it : nullptr;
}

template <class T>
void indexById(std::vector<const T*>& out, const std::vector<T>& items) {
  out.clear();
  for (const T& item : items) out.push_back(&item);
  std::stable_sort(out.begin(), out.end(), [](const T* a, const T* b) { return a->ID < b->ID; });
}

// The awareness mutex is held.
void awAdd(Awareness& a, std::string who, std::string text, double x, double y) {
  // Stamped with the system clock, not the steady one, because happeningsFor measures ages against
  // clock().now() and words them as times ago.
  a.ring.push_back({clock().now(), x, y, std::move(text), std::move(who)});
  while (a.ring.size() > kHappenings) a.ring.pop_front();
}

// Runs before awOnSnapshot takes the mutex, so the commands, port calls and job starts here do not
// hold up readers of the ring.
void tenSecondPass(Awareness& a, const Snapshot& world, SteadyTime now) {
  for (const Ped& p : world.Peds)
    if (p.Follower || p.Guard) sendCmd(cmd::compName(p.ID, npcs::npcName(p.ID)));
  for (const Ped& p : world.Peds) {
    if (!p.Human || p.Dead) continue;
    for (const std::string& c : portOf<templates::CompanionsPort>()->companionsOf(world, p.ID)) {
      // Two people who name each other are handled once, from the smaller id: "a" with companion
      // "b" gives the key "a|b", and the visit from "b" is skipped.
      if (!(p.ID < c)) continue;
      // An existing entry only gets its time refreshed; the background job starts just for a pair
      // that is new to the map.
      auto [at, added] = a.introduced.try_emplace(p.ID + "|" + c, now);
      at->second = now;
      if (!added) continue;
      std::string first = p.ID, second = c;
      runInBackground("learnNumbers", [first, second](std::stop_token) { npcs::learnNumbers(first, second); });
    }
  }
  std::erase_if(a.introduced, [&](const auto& entry) { return now - entry.second > kPairKept; });
  // A hard bound for crowded moments, when too many pairs are still fresh for kPairKept to remove:
  // the pairs seen together longest ago go first.
  while (a.introduced.size() > kMostPairs) {
    auto oldest = std::min_element(a.introduced.begin(), a.introduced.end(),
                                   [](const auto& x, const auto& y) { return x.second < y.second; });
    a.introduced.erase(oldest);
  }
}

// Only people present in both snapshots are compared, so someone who merely appears, even seated
// in a car, produces no line.
void comparePeople(Awareness& a, const Snapshot& o, const Snapshot& n) {
  indexById(a.people, o.Peds);
  for (const Ped& p : n.Peds) {
    if (!p.Human || p.Dead) continue;
    const Ped* before = findById(a.people, p.ID);
    if (!before || toPlayer(p, n.PlayerState) > kPeopleRange) continue;
    // The car's model comes from the older snapshot when someone gets out and from the newer one
    // when they get in, the side on which they are in the vehicle.
    if (before->Veh && !p.Veh)
      awAdd(a, p.ID, fmt::format("{} got out of {}", npcs::npcName(p.ID), carText(before->VMK)), p.X, p.Y);
    else if (!before->Veh && p.Veh)
      awAdd(a, p.ID, fmt::format("{} got into {}", npcs::npcName(p.ID), carText(p.VMK)), p.X, p.Y);
    // Reports a scenario starting, not ending: a change to 0 is passed over, and so is a scenario
    // without a known name.
    if (p.Scnt != before->Scnt && p.Scnt != 0) {
      std::string scenario = scenarioName(static_cast<std::uint32_t>(p.Scnt));
      if (!scenario.empty())
        awAdd(a, p.ID, fmt::format("{} started {}", npcs::npcName(p.ID), lowerAscii(scenario)), p.X, p.Y);
    }
  }
}

// Stopping and leaving are judged between two successive snapshots. A speed going from 5 to 0.2 is
// reported as pulling up; going from 5 to 1 and then to 0.2 is not, since neither step meets both
// limits.
void compareVehicles(Awareness& a, const Snapshot& o, const Snapshot& n, SteadyTime now) {
  indexById(a.vehicles, o.Vehs);
  const Player& player = n.PlayerState;
  for (const VehInfo& v : n.Vehs) {
    if (v.Mine) continue;
    double d = flatDistance(v.X, v.Y, player.X, player.Y);
    const VehInfo* before = findById(a.vehicles, v.ID);
    auto seen = a.seen.find(v.ID);
    if (!before) {
      bool seenLately = seen != a.seen.end() && now - seen->second < kDroveUpAfter;
      if (d < 45 && v.Sp > 1 && !seenLately) awAdd(a, "", carText(v.MK) + " drove up", v.X, v.Y);
    } else if (before->Sp > 2 && v.Sp < 0.3 && d < 40) {
      awAdd(a, "", carText(v.MK) + " pulled up and stopped", v.X, v.Y);
    } else if (before->Sp < 0.3 && v.Sp > 3 && d < 40) {
      awAdd(a, "", carText(v.MK) + " pulled away", v.X, v.Y);
    }
    // Fires when the siren turns on or a vehicle first appears with it on, not while it keeps
    // sounding. It is separate from the tests above, so one vehicle can add two lines.
    if (v.Siren && !(before && before->Siren) && d < 80)
      awAdd(a, "", carText(v.MK) + " came by with its siren on", v.X, v.Y);
    // The mark is renewed only after the drove-up test, which needs the earlier time.
    if (seen != a.seen.end()) seen->second = now;
    else a.seen.emplace(v.ID, now);
  }
}

}  // namespace

void awOnSnapshot(const SnapshotPtr& snapshot) {
  if (!snapshot) return;
  auto& a = awareness();
  const SteadyTime now = clock().steadyNow();
  const bool pass = !a.anyPass || now - a.lastPass > kPassEvery;
  if (pass) {
    a.anyPass = true;
    a.lastPass = now;
    tenSecondPass(a, *snapshot, now);
  }
  // Held through both comparisons, so nothing they call may come back into this area and lock the
  // mutex again.
  std::lock_guard lock(a.mutex);
  // The local pointer keeps the old snapshot alive while the indexes point into it.
  SnapshotPtr previous = std::exchange(a.previous, snapshot);
  if (!previous) {
    for (const VehInfo& v : snapshot->Vehs) a.seen.insert_or_assign(v.ID, now);
    return;
  }
  comparePeople(a, *previous, *snapshot);
  compareVehicles(a, *previous, *snapshot, now);
  // Marks past their time change nothing (a car away that long drives up again anyway), so they go
  // with the ten-second pass rather than on every snapshot.
  if (pass) std::erase_if(a.seen, [&](const auto& entry) { return now - entry.second > kSeenKept; });
}

// Distances are measured from the person, or from the player when the id is not in the snapshot. A
// person's own doings are left out.
std::vector<std::string> happeningsFor(std::string_view id, Duration window) {
  SnapshotPtr world = currentWorld();
  if (!world) return {};
  double x = world->PlayerState.X, y = world->PlayerState.Y;
  if (const Ped* p = world->ped(id)) {
    x = p->X;
    y = p->Y;
  }
  const SystemTime now = clock().now();
  std::vector<happening> taken;
  {
    auto& a = awareness();
    std::lock_guard lock(a.mutex);
    for (const happening& h : a.ring)
      if (now - h.at <= window && h.who != id && flatDistance(h.x, h.y, x, y) <= kHeardRange) taken.push_back(h);
  }
  // Keeps the newest lines, still oldest first: were the limit 5, 12 matches would start at index
  // 7.
  std::size_t from = taken.size() > kHappeningLines ? taken.size() - kHappeningLines : 0;
  std::vector<std::string> lines;
  for (std::size_t i = from; i < taken.size(); ++i)
    lines.push_back(taken[i].text + " (" + memory::humanAgo(Time(taken[i].at)) + ")");
  return lines;
}

std::vector<happening> happenings() {
  auto& a = awareness();
  std::lock_guard lock(a.mutex);
  return {a.ring.begin(), a.ring.end()};
}

// Takes the first living animal within 2.6 m in snapshot order, which need not be the nearest.
std::string animalWith(const Snapshot* world, const Ped& ped) {
  if (!world || !ped.Human) return {};
  for (const Ped& other : world->Peds) {
    if (other.Human || other.Dead || flatDistance(other.X, other.Y, ped.X, ped.Y) > 2.6) continue;
    std::string name = lowerAscii(persona::modelNameFor(other.MK));
    std::string what = "an animal";
    // The specific names are tested first because "_c_" in the dog branch would also match a name
    // such as "a_c_cat". A model without a known name counts as a dog.
    if (name.find("cat") != std::string::npos) what = "a cat";
    else if (name.find("snake") != std::string::npos || name.find("python") != std::string::npos) what = "a snake";
    else if (name.find("iguana") != std::string::npos) what = "an iguana";
    else if (name.empty() || name.find("dog") != std::string::npos || name.find("k9") != std::string::npos ||
             name.find("_c_") != std::string::npos)
      what = "a dog";
    if (ped.MV == "walk" || ped.MV == "run") return "walking " + what + " on a leash";
    return "with " + what + " (yours, on a leash)";
  }
  return {};
}

// Accepts names starting with "a_c_", or "cr", one of the listed letters, "_" and at least one
// more character: "cra_x" passes, "cra_" and "crx_x" do not. The length test also keeps the
// indexing in range.
bool isAnimalModel(std::string_view modelName) {
  std::string name = lowerAscii(modelName);
  if (name.starts_with("a_c_")) return true;
  return name.size() > 4 && name.starts_with("cr") && name[3] == '_' &&
         std::string_view("abcfmrd").find(name[2]) != std::string_view::npos;
}

}  // namespace corvane::dialogue
