/*
 * Filters the snapshot's people by state and by distance from the player, then shuffles the
 * copies, so a caller that takes them from the front gets a random pick.
 */
#include "program/npcs/story_peds.h"

#include <cmath>

#include "program/base/program.h"
#include "program/base/random.h"

namespace corvane::npcs {

std::vector<Ped> storyPeds(const Snapshot& world, double radius) {
  const Player& player = world.PlayerState;
  std::vector<Ped> out;
  for (const Ped& p : world.Peds) {
    if (p.Dead || !p.Human || p.Prot || p.PC != 0 || p.Combat || p.Flee || p.Follower || p.Guard || p.Conv) continue;
    const double d = std::hypot(p.X - player.X, p.Y - player.Y, p.Z - player.Z);
    // Both bounds are inclusive: someone at exactly 4 m or exactly radius stays in.
    if (d < 4 || d > radius) continue;
    out.push_back(p);
  }
  // Fisher-Yates on the injected source, so a seeded test sees one order.
  for (std::size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[randomBelow(i)]);
  return out;
}

}  // namespace corvane::npcs
