#include "program/companions/cameos.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "program/actions/vehicles_port.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/jobs.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/companions/ambient.h"
#include "program/companions/plugins_port.h"
#include "program/companions/restoring/restoring.h"
#include "program/companions/vehicles_port.h"
#include "program/dialogue/awareness.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/npcs/recall_person.h"
#include "program/base/log.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

constexpr double kNoAnchor = 1e9;
constexpr auto kCameoCooldown = 1200s;

struct Cameos {
  std::mutex mutex;  // the cameo lock: guards pickedAt
  std::unordered_map<std::string, SystemTime> pickedAt;
};
Cameos& cameos() { return part<Cameos>(); }

bool nap(Duration d) {
  return clock().sleepFor(d, Program::current().stopToken()) && !Program::current().stopToken().stop_requested();
}

double flat(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// A coordinate of a stored home or schedule entry: 0 when missing, NaN when it is no number (which
// counts as not 0 and lies near nothing).
double coordinate(const Json& value) {
  if (value.is_null()) return 0;
  return value.is_number() ? value.get<double>() : std::numeric_limits<double>::quiet_NaN();
}
double member(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  return it == object.end() ? 0 : coordinate(*it);
}
// The "x" and "y" of a stored object in one walk over its few keys (0 for a missing one).
std::pair<double, double> planePoint(const Json& object) {
  double px = 0, py = 0;
  for (const auto& [name, value] : *object.get_ptr<const Json::object_t*>()) {
    if (name.size() != 1) continue;
    if (name[0] == 'x') px = coordinate(value);
    else if (name[0] == 'y') py = coordinate(value);
  }
  return {px, py};
}
// The x and y of a schedule entry's "locationCoords".
std::pair<double, double> entryPoint(const Json& entry) {
  if (!entry.is_object()) return {0, 0};
  constexpr std::string_view kCoords = "locationCoords";
  for (const auto& [name, value] : *entry.get_ptr<const Json::object_t*>()) {
    if (name.size() != kCoords.size() || name != kCoords) continue;
    if (!value.is_array()) return {0, 0};
    const Json::array_t& c = *value.get_ptr<const Json::array_t*>();
    return {c.size() > 0 ? coordinate(c[0]) : 0, c.size() > 1 ? coordinate(c[1]) : 0};
  }
  return {0, 0};
}

// Hands each anchor of the person to take, in the order anchorsOf lists them.
template <class Take>
void eachAnchor(const npcs::NPC& npc, Take&& take) {
  if (npc.Bio && npc.Bio->Address.is_object()) {
    const auto [ax, ay] = planePoint(npc.Bio->Address);
    if (ax != 0) take(ax, ay);
  }
  if (npc.Quick) {
    const npcs::QuickBio& quick = *npc.Quick;
    if (quick.Home.is_object()) {
      const auto [ax, ay] = planePoint(quick.Home);
      if (ax != 0) take(ax, ay);
    }
    if (quick.Schedule.is_array())
      for (const Json& entry : quick.Schedule) {
        const auto [ax, ay] = entryPoint(entry);
        if (ax != 0) take(ax, ay);
      }
  }
  if (npc.LastPos[0] != 0 || npc.LastPos[1] != 0) take(npc.LastPos[0], npc.LastPos[1]);
}

// The distance of the person's nearest anchor from (x, y); 1e9 without anchors. An anchor with a
// coordinate that is no number is near nothing.
double nearestAnchor(const npcs::NPC& npc, double x, double y) {
  double best = kNoAnchor;
  eachAnchor(npc, [&](double ax, double ay) { best = std::min(best, flat(x, y, ax, ay)); });
  return best;
}

// The places of a person sit in a few small JSON trees of their own, so a scan of thousands of people
// waits mostly on memory, one fetch after another. The scan therefore takes people a batch at a time
// and asks for a batch's trees one level ahead (boxes, containers, entries), letting the fetches of a
// whole batch overlap; only then does it read them. Asking ahead changes nothing that is read.
constexpr std::size_t kBatch = 16;

void ahead(const void* at) { __builtin_prefetch(at); }
template <class T>
void aheadRange(const T* first, const T* last) {
  const char* from = reinterpret_cast<const char*>(first);
  const char* to = reinterpret_cast<const char*>(last);
  for (const char* at = from; at < to; at += 64) ahead(at);
}

class TreesAhead {
 public:
  void clear() { level_.clear(); }
  void add(const Json& root) {
    if (root.is_object() || root.is_array()) level_.push_back(&root);
  }
  // Asks for every container below the roots added, level by level.
  void fetch() {
    while (!level_.empty()) {
      for (const Json* j : level_) {
        if (j->is_object()) ahead(j->get_ptr<const Json::object_t*>());
        else ahead(j->get_ptr<const Json::array_t*>());
      }
      for (const Json* j : level_) {
        if (j->is_object()) {
          const Json::object_t& o = *j->get_ptr<const Json::object_t*>();
          if (!o.empty()) aheadRange(&*o.begin(), &*o.begin() + o.size());
        } else {
          const Json::array_t& a = *j->get_ptr<const Json::array_t*>();
          if (!a.empty()) aheadRange(a.data(), a.data() + a.size());
        }
      }
      next_.clear();
      for (const Json* j : level_) {
        if (j->is_object())
          for (const auto& [name, value] : *j->get_ptr<const Json::object_t*>()) addNext(value);
        else
          for (const Json& value : *j->get_ptr<const Json::array_t*>()) addNext(value);
      }
      level_.swap(next_);
    }
  }

 private:
  void addNext(const Json& value) {
    if (value.is_object() || value.is_array()) next_.push_back(&value);
  }
  std::vector<const Json*> level_, next_;
};

// Whether every anchor of the person lies surely farther than radius from (x, y), judged on squared
// distances, which cost a fraction of the exact ones. The margin is far above their rounding error,
// and where that error could grow (very small or very large distances, no number) the answer is no,
// so the exact distance decides: nobody is dropped who nearestAnchor would keep.
bool surelyBeyond(const npcs::NPC& npc, double x, double y, double radius) {
  double best = kNoAnchor * kNoAnchor;
  eachAnchor(npc, [&](double ax, double ay) {
    const double dx = x - ax, dy = y - ay;
    best = std::min(best, dx * dx + dy * dy);
  });
  const double rough = std::sqrt(best);
  return std::isfinite(rough) && rough > 1e-100 && rough > radius * (1 + 1e-9);
}

bool onlyZeros(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == '0'; });
}

void knownLinked(const std::string& entity, const npcs::NPC& npc) {
  npcs::linkEntity(npc.Key, entity);
  npcs::keepAlive(entity);
  npcs::withNPC(npc.Key, [](npcs::NPC& r) {
    r.Respawns += 1;
    r.Despawned = false;
  });
  notePlacedNear(entity);
}

// The scene and the arrival wait for the game for minutes: jobs of their own.
Result<void> startScene(const std::string& key, const std::string& entity, double x, double y) {
  return startJob("ambientScene", [key, entity, x, y](std::stop_token) { ambientScene(key, entity, x, y); });
}

Result<void> startArrival(const std::string& key, const std::string& entity) {
  return startJob("arriveByCar", [key, entity](std::stop_token) { arriveByCar(key, entity); });
}

// After take_car: once the person sits in a car, the drive over; gone or no answer ends it. 90 s at most.
void boardingWatch(const std::string& key, const std::string& entity) {
  const SteadyTime until = clock().steadyNow() + 90s;
  while (clock().steadyNow() < until) {
    const EntityFacts there = portOf<VehiclesPort>()->entityInfo(entity);
    if (!there.Answered || !there.Exists) return;
    if (there.InVehicle) {
      arriveByCar(key, entity);
      return;
    }
    if (!nap(2s)) return;
  }
}

}  // namespace

std::vector<Anchor> anchorsOf(const npcs::NPC& npc) {
  std::vector<Anchor> out;
  eachAnchor(npc, [&](double ax, double ay) { out.push_back({ax, ay}); });
  return out;
}

std::vector<NearPerson> persistentNear(const Snapshot& world, double x, double y, double radius) {
  std::unordered_set<std::string_view> inGame;
  for (const Ped& p : world.Peds) inGame.insert(p.ID);
  struct Kept {
    double distance;
    const npcs::NPC* npc;
  };
  std::vector<Kept> kept;
  std::vector<NearPerson> out;
  std::lock_guard lock(npcs::storeMutex());
  // The flags first, then the distance; the checks that read strings only for the few left near.
  auto consider = [&](const npcs::NPC& npc) {
    if (surelyBeyond(npc, x, y, radius)) return;
    const double d = nearestAnchor(npc, x, y);
    if (!(radius >= d)) return;
    if (npc.ModelKey.empty() || onlyZeros(npc.ModelKey) || dialogue::isAnimalModel(npc.ModelName)) return;
    if (!npc.ID.empty() && inGame.contains(npc.ID)) return;
    kept.push_back({d, &npc});
  };
  std::vector<const npcs::NPC*> batch;
  batch.reserve(kBatch);
  TreesAhead trees;
  auto runBatch = [&] {
    for (const npcs::NPC* npc : batch) {
      if (npc->Bio) ahead(&npc->Bio->Address);
      if (npc->Quick) ahead(&npc->Quick->Home), ahead(&npc->Quick->Schedule);
    }
    trees.clear();
    for (const npcs::NPC* npc : batch) {
      if (npc->Bio) trees.add(npc->Bio->Address);
      if (npc->Quick) trees.add(npc->Quick->Home), trees.add(npc->Quick->Schedule);
    }
    trees.fetch();
    for (const npcs::NPC* npc : batch) consider(*npc);
    batch.clear();
  };
  // The records themselves are asked for a little ahead of their flags being read, as the trees are.
  std::vector<const npcs::NPC*> people;
  people.reserve(npcs::recordCountHeld());
  npcs::readEveryRecordHeld([&](const std::string&, const npcs::NPC& record) { people.push_back(&record); });
  constexpr std::size_t kRecordsAhead = 32;
  for (std::size_t i = 0; i < people.size(); ++i) {
    if (i + kRecordsAhead < people.size()) {
      const npcs::NPC& later = *people[i + kRecordsAhead];
      ahead(&later.CVID), ahead(&later.Police), ahead(&later.Following), ahead(&later.Deceased);
      ahead(&later.Bio), ahead(&later.LastPos);
    }
    const npcs::NPC& npc = *people[i];
    if (npc.CVID.empty() || npc.Deceased || npc.Police || npc.Following || npc.Guard) continue;
    batch.push_back(&npc);
    if (batch.size() == kBatch) runBatch();
  }
  runBatch();
  // By distance; equal distances in the order of the persistent ids.
  std::ranges::sort(kept, [](const Kept& a, const Kept& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.npc->CVID < b.npc->CVID;
  });
  out.reserve(kept.size());
  for (const Kept& k : kept) out.push_back({k.npc->Key, k.npc->CVID, k.npc->Name});
  return out;
}

bool nearHomeOrWork(double x, double y, double radius, const npcs::NPC& npc) {
  const Json* home = nullptr;
  if (npc.Bio && npc.Bio->Address.is_object()) home = &npc.Bio->Address;
  else if (npc.Quick && npc.Quick->Home.is_object()) home = &npc.Quick->Home;
  if (home) {
    const double hx = member(*home, "x"), hy = member(*home, "y");
    if ((hx != 0 || hy != 0) && flat(x, y, hx, hy) <= radius) return true;
  }
  const Json* schedule = nullptr;
  if (npc.Bio && npc.Bio->Schedule.is_array() && !npc.Bio->Schedule.empty()) schedule = &npc.Bio->Schedule;
  else if (npc.Quick) schedule = &npc.Quick->Schedule;
  if (!schedule || !schedule->is_array()) return false;
  for (const Json& entry : *schedule) {
    if (!entry.is_object()) continue;
    auto category = entry.find("category");
    if (category == entry.end() || !category->is_string() || category->get<std::string>() != "work") continue;
    auto [ex, ey] = entryPoint(entry);
    if (ex != 0 && flat(x, y, ex, ey) <= radius) return true;
  }
  return false;
}

bool inPersistentCameo(const Snapshot& world) {
  const Player& player = world.PlayerState;
  if (player.Veh || player.Interior != 0) return false;
  const std::vector<NearPerson> near = persistentNear(world, player.X, player.Y, 300);
  const NearPerson* picked = nullptr;
  {
    auto& c = cameos();
    const SystemTime now = clock().now();
    std::lock_guard lock(c.mutex);
    for (const NearPerson& person : near) {
      auto it = c.pickedAt.find(person.Key);
      if (it != c.pickedAt.end() && now - it->second <= kCameoCooldown) continue;
      c.pickedAt[person.Key] = now;  // before any check: a failed attempt waits its 20 minutes too
      picked = &person;
      break;
    }
  }
  if (!picked) return false;
  const std::optional<npcs::NPC> pick = npcs::personaOrNPC(picked->Key);
  if (!pick) return false;  // forgotten since the scan
  if (npcs::inWorld(world, *pick)) return false;
  auto arrived = knownArrives(world, *pick);
  if (!arrived) {
    writeSessionLog("cameo", pick->Name + ": not brought (" + arrived.error().message + ")");
    return false;
  }
  portOf<PluginsPort>()->dirNote(pick->Name + " (persistent) is around: their usual part of town (" + arrived->How +
                                 ")");
  return !arrived->Entity.empty();
}

Result<Arrival> knownArrives(const Snapshot& world, const npcs::NPC& npc) {
  const Player& player = world.PlayerState;
  if (!npc.ID.empty()) {
    const EntityFacts there = portOf<VehiclesPort>()->entityInfo(npc.ID);
    if (there.Answered && there.Exists && npcs::sameModel(there.ModelKey, npc.ModelKey)) {
      const std::string& entity = npc.ID;
      const double d = flat(there.X, there.Y, player.X, player.Y);
      if (there.InVehicle) {
        TRY(startArrival(npc.Key, entity));
        notePlacedNear(entity);
        return Arrival{entity, fmt::format("already driving, {:.0f} m off", d)};
      }
      if (d < 100) {
        TRY(startScene(npc.Key, entity, there.X, there.Y));
        notePlacedNear(entity);
        return Arrival{entity, fmt::format("already around, {:.0f} m off", d)};
      }
      if (player.Interior == 0) {
        Ped ped;
        ped.ID = entity;
        ped.X = there.X, ped.Y = there.Y, ped.Z = there.Z;
        const actions::OwnCar car = portOf<VehiclesPort>()->ownCarNearAt(world, npc, ped);
        if (!car.ID.empty()) {
          TRY(startJob("cameoBoarding", [key = npc.Key, entity](std::stop_token) { boardingWatch(key, entity); }));
          sendCmd(cmd::act(ActVerb::TakeCar, entity, car.ID, ""));
          notePlacedNear(entity);
          return Arrival{entity, fmt::format("gets in their car {:.0f} m off", d)};
        }
      }
      return fail(fmt::format("already out there on foot {:.0f} m off, no car by them", d));
    }
  }
  if (player.Interior != 0) {
    const double angle = 2 * std::numbers::pi * randomUnit();
    const double r = 100 + 30 * randomUnit();
    const double x = player.X + r * std::cos(angle), y = player.Y + r * std::sin(angle);
    const std::string entity = TRY(npcs::spawnPersonAt(x, y, player.Z, 0, npc));
    knownLinked(entity, npc);
    TRY(startScene(npc.Key, entity, x, y));
    return Arrival{entity, fmt::format("on foot, {:.0f} m off (you're inside)", r)};
  }
  const CarArrival car = TRY(portOf<VehiclesPort>()->spawnInCarMin(world, 100, npc));
  knownLinked(car.Entity, npc);
  TRY(startArrival(npc.Key, car.Entity));
  return Arrival{car.Entity, car.How};
}

void arriveByCar(const std::string& key, const std::string& entity) {
  const SnapshotPtr world = currentWorld();
  if (!world) return;
  const npcs::NPC npc = npcs::npcSnapshot(key);
  const Player& player = world->PlayerState;
  const EntityFacts there = portOf<VehiclesPort>()->entityInfo(entity);
  double cx = player.X + 1, cy = player.Y;
  if (there.Answered && there.Exists) cx = there.X, cy = there.Y;
  const double a = std::atan2(cy - player.Y, cx - player.X);
  portOf<actions::VehiclesPort>()->driveParkWalk(npc, "", actions::AfterParking::WalkIn, player.X + 30 * std::cos(a),
                                                 player.Y + 30 * std::sin(a), player.Z);
  const SteadyTime until = clock().steadyNow() + 300s;
  while (clock().steadyNow() < until) {
    if (!nap(1s)) return;
    const SnapshotPtr now = currentWorld();
    const Ped* ped = now ? now->ped(entity) : nullptr;
    if (!ped) continue;
    if (ped->Dead || ped->Combat) return;
    if (ped->Veh || portOf<actions::VehiclesPort>()->drivingTo(key)) continue;
    if (!nap(2s)) return;
    notePlacedNear(entity);
    ambientScene(key, entity, ped->X, ped->Y);
    return;
  }
}

void clearCameoCooldowns() {
  auto& c = cameos();
  std::lock_guard lock(c.mutex);
  c.pickedAt.clear();
}

}  // namespace corvane::companions
