// The person a companion should fight: within 60 m of the player, by class (fighting the player, then
// fighting a companion, then armed police while the player is wanted, then aimed at by the shooting
// player or in a fight the game counts as against the player, then an armed hostile shooter or fighter),
// nearest to the companion first within each class.
#include <cmath>
#include <cstring>

#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

constexpr std::uint64_t kAimIndex = 0x26a8372bb81c7a4full;
constexpr std::uint64_t kAiming = 0xb41e31626c906982ull;
constexpr std::uint64_t kAimedEntity = 0xf47cf152597e83eeull;
constexpr std::uint64_t kHarmedBy = 0xeebc537984918413ull;
constexpr std::uint32_t kCopGroup = 0xa49e591cu;  // the name hash of COP

EntityId aimedEntity() {
  EntityId aimed;
  std::int32_t index = Native(kAimIndex).run().int32();
  if (!Native(kAiming).integer(index).run().boolean()) return aimed;
  alignas(8) std::uint8_t buffer[16] = {};
  Native(kAimedEntity).integer(index).address(buffer).run();
  std::memcpy(&aimed.first, buffer, 8);
  std::memcpy(&aimed.second, buffer + 8, 8);
  return aimed;
}

bool fightsACompanion(const EntityId& id) {
  for (int i = 0; i < kCompanionSlots; ++i) {
    const EntityId& companion = companionSlots()[i].id;
    if (!companion.isZero() && isFighting(id, companion)) return true;
  }
  return false;
}

}  // namespace

EntityId pickCompanionFightTarget(const EntityId& anchor, const Vec4& centre, const Vec4& scoring) {
  bool shooting = isShooting(anchor) != 0;
  bool wanted = wantedLevelOf(anchor) >= 1;
  EntityId aimed = shooting ? aimedEntity() : EntityId{};
  const EntityId none;
  const std::uint32_t playerCops = nameHash("REL_PLAYER_COP");

  EntityId best;
  float bestScore = 1'000'000'000.0f;
  const world::PeopleList& people = world::peopleList();
  for (int i = 0; i < people.count; ++i) {
    const EntityId id = people.entries[i];
    if (id.isZero() || id == anchor || isSpawnedPerson(id) || !entityExists(id) || isDead(id) || companionSlotById(id))
      continue;
    Vec4 at = positionOf(id);
    if (distance(at, centre) > 60.0f) continue;
    float fightClass = 2.0f;
    if (isFighting(id, anchor)) {
      fightClass = 0.0f;
    } else {
      bool inCombat = isFighting(id, none);
      if (fightsACompanion(id)) {
        fightClass = 0.5f;
      } else if (!aimed.isZero() && id == aimed) {
        fightClass = 1.0f;
      } else if (inCombat && usable(kHarmedBy) &&
                 Native(kHarmedBy).id(anchor).id(id).integer(1).integer(1).run().boolean()) {
        fightClass = 1.0f;
      } else if ((inCombat || isShooting(id) != 0) && isArmed(id, 7) != 0 &&
                 usable(bindingRow(Binding::NF1508EDE).hash)) {
        std::int32_t relation = relationToward(id, anchor);
        if (relation == 4 || relation == 5) fightClass = 1.5f;
      }
      if (fightClass > 0.8f && wanted && usable(bindingRow(Binding::N9D26A0FB).hash) && isArmed(id, 7) != 0) {
        auto group = static_cast<std::uint32_t>(groupHashOf(id));
        if (group == kCopGroup || group == playerCops) fightClass = 0.8f;
      }
      if (fightClass == 2.0f) continue;
    }
    float score = fightClass * 1000.0f + distance(at, scoring);
    if (score < bestScore) {
      bestScore = score;
      best = id;
    }
  }
  return best;
}

}  // namespace corvane::plugin::game
