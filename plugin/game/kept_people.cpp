// The people game control keeps: a presence step every 3 s for those near the player, so that the game
// does not take them away, and the people sent inside brought out at their time, or at once for a
// companion left more than 60 m behind.
#include <cmath>

#include "plugin/game/companions.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/frame.h"

namespace corvane::plugin::game {
namespace {

constexpr float kNear = 60.0f;

bool isInside(const EntityId& person) {
  for (int i = 0; i < kInsideEntries; ++i)
    if (insideEntries()[i].person == person) return true;
  return false;
}

}  // namespace

void keptPeoplePass() {
  Vec4 player = positionOf(playerPerson());
  const EntityId* kept = spawnedPeople();
  for (int i = 0; i < kSpawnedPeople; ++i) {
    const EntityId& id = kept[i];
    if (id.isZero() || !entityExists(id) || isDead(id) || isInside(id)) continue;
    if (distance(positionOf(id), player) < kNear) setPresence(id, 1);
  }
}

void staysInside() {
  std::uint64_t now = driverState().frameStart;
  EntityId player = playerPerson();
  for (int i = 0; i < kInsideEntries; ++i) {
    InsideEntry& entry = insideEntries()[i];
    if (entry.person.isZero()) continue;
    if (companionSlotById(entry.person) && distance(positionOf(entry.person), positionOf(player)) > kNear) {
      bringOutPerson(entry);
      continue;
    }
    if (now >= entry.until) bringOutPerson(entry);
  }
}

}  // namespace corvane::plugin::game
