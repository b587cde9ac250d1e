#include "program/vehicles/roadtrail.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "program/base/program.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

constexpr double kCell = 6;
constexpr std::size_t kPruneAbove = 20'000;
constexpr auto kKeep = 30min;
// A prune that left the trail above the limit (every point young) is not run again on every snapshot:
// only once the trail has grown by this many cells or a minute has passed.
constexpr std::size_t kPruneGrowth = 500;
constexpr auto kPruneAgain = 1min;

struct TrailPt {
  double x = 0, y = 0, z = 0, h = 0;
  SystemTime at{};
};

struct Trail {
  std::mutex mutex;  // trailLock: guards cells and the prune marks
  std::unordered_map<std::uint64_t, TrailPt> cells;
  std::size_t fullAt = 0;  // the size after a prune that could not bring the trail under the limit; 0: none
  SystemTime fullSince{};
};
Trail& trail() { return part<Trail>(); }

std::uint64_t cellOf(double x, double y) {
  auto cx = static_cast<std::int32_t>(std::floor(x / kCell));
  auto cy = static_cast<std::int32_t>(std::floor(y / kCell));
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) | static_cast<std::uint32_t>(cy);
}

void record(Trail& t, double x, double y, double z, double h, SystemTime now) {
  t.cells.insert_or_assign(cellOf(x, y), TrailPt{x, y, z, h, now});
}

void prune(Trail& t, SystemTime now) {
  if (t.cells.size() <= kPruneAbove) {
    t.fullAt = 0;
    return;
  }
  if (t.fullAt != 0 && t.cells.size() < t.fullAt + kPruneGrowth && now - t.fullSince < kPruneAgain) return;
  std::erase_if(t.cells, [&](const auto& cell) { return now - cell.second.at > kKeep; });
  if (t.cells.size() > kPruneAbove) {
    t.fullAt = t.cells.size();
    t.fullSince = now;
  } else {
    t.fullAt = 0;
  }
}

}  // namespace

void noteRoadTrail(const Snapshot& world) {
  const SystemTime now = clock().now();
  auto& t = trail();
  std::lock_guard lock(t.mutex);
  const Player& p = world.PlayerState;
  if (p.Veh && p.Speed > 3) record(t, p.X, p.Y, p.Z, p.H, now);
  for (const Ped& ped : world.Peds)
    if (ped.Veh && ped.Drv && !ped.Dead && !ped.Bike && ped.VS > 3) record(t, ped.X, ped.Y, ped.Z, ped.H, now);
  prune(t, now);
}

std::optional<RoadSpot> trailSpot(double x, double y, double min, double max, double want) {
  auto& t = trail();
  std::lock_guard lock(t.mutex);
  const TrailPt* best = nullptr;
  double bestGap = 0;
  for (const auto& [cell, pt] : t.cells) {
    double d = std::hypot(pt.x - x, pt.y - y);
    if (d < min || d > max) continue;
    double gap = std::abs(d - want);
    if (!best || gap < bestGap) {
      best = &pt;
      bestGap = gap;
    }
  }
  if (!best) return std::nullopt;
  return RoadSpot{best->x, best->y, best->z, best->h};
}

std::size_t roadTrailSize() {
  auto& t = trail();
  std::lock_guard lock(t.mutex);
  return t.cells.size();
}

void clearRoadTrail() {
  auto& t = trail();
  std::lock_guard lock(t.mutex);
  t.cells.clear();
  t.fullAt = 0;
}

}  // namespace corvane::vehicles
