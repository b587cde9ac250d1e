#include "plugin/game/records.h"

#include "plugin/host/bindings.h"

namespace corvane::plugin::game {
namespace {

// In the empty state from load on, not only after a first reset: a slot claimed before any reset would
// otherwise read formation kind 0 and walk speed 0 as "already told", and never get its follow task.
CompanionSlot companions[kCompanionSlots] = {kEmptyCompanionSlot, kEmptyCompanionSlot, kEmptyCompanionSlot,
                                             kEmptyCompanionSlot, kEmptyCompanionSlot, kEmptyCompanionSlot,
                                             kEmptyCompanionSlot, kEmptyCompanionSlot};
EntityId spawned[kSpawnedPeople];
HopInState hopIn;
PackageSlot packages[kPackageSlots];

float squaredDistance(const Vec4& a, const Vec4& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

CompanionSlot* companionSlots() { return companions; }

CompanionSlot* companionSlotById(const EntityId& id) {
  if (id.isZero()) return nullptr;
  for (CompanionSlot& slot : companions)
    if (slot.id == id) return &slot;
  return nullptr;
}

void resetCompanionSlot(CompanionSlot& slot) { slot = kEmptyCompanionSlot; }

int companionCount() {
  int n = 0;
  for (const CompanionSlot& slot : companions) n += slot.id.isZero() ? 0 : 1;
  return n;
}

const EntityId* spawnedPeople() { return spawned; }

bool isSpawnedPerson(const EntityId& id) {
  if (id.isZero()) return false;
  for (const EntityId& entry : spawned) {
    if (entry.isZero()) return false;  // entries are never emptied, so the used ones come first
    if (entry == id) return true;
  }
  return false;
}

void rememberSpawnedPerson(const EntityId& id) {
  if (id.isZero() || isSpawnedPerson(id)) return;
  // The existence test is looked up in the table without entering it, as a binding does.
  bool existenceOff = isNativeSwitchedOff(bindingRow(Binding::ND1F0E988).hash);
  for (EntityId& entry : spawned) {
    if (existenceOff || entry.isZero() || !entityExists(entry)) {
      entry = id;
      return;
    }
  }
  Vec4 player = positionOf(playerPerson());
  EntityId* farthest = &spawned[0];
  float best = -1.0f;
  for (EntityId& entry : spawned) {
    float d = squaredDistance(positionOf(entry), player);
    if (d > best) {
      best = d;
      farthest = &entry;
    }
  }
  *farthest = id;
}

HopInState& hopInState() { return hopIn; }

PackageSlot* packageSlots() { return packages; }

void resetGameRecords() {
  for (CompanionSlot& slot : companions) slot = kEmptyCompanionSlot;
  for (EntityId& entry : spawned) entry = EntityId{};
  hopIn = HopInState{};
  for (PackageSlot& slot : packages) slot = PackageSlot{};
}

PackageSlot* packageSlotByPerson(const EntityId& id) {
  if (id.isZero()) return nullptr;
  for (PackageSlot& slot : packages)
    if (slot.person == id) return &slot;
  return nullptr;
}

}  // namespace corvane::plugin::game
