// The snapshot pass's upkeep of the people around the player: people close to an unarmed, non-aiming
// player are switched calm, so that the conversation and not the distance decides whether they turn
// hostile, and switched back once the player draws or aims, or they walk off, die, vanish or fight; then
// the mute list and the muted pain sounds are applied again. Calming uses a wider release radius than
// its calm radius so that a person at the edge is not switched on and off from pass to pass.
#include <cmath>

#include "plugin/host/native_call.h"
#include "plugin/host/settings.h"
#include "plugin/world/snapshot_internal.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {
namespace {

constexpr int kCalmedSlots = 16;
constexpr std::uint64_t kCalm = 0x9268240b607556b2ull;
constexpr std::uint64_t kArmed = 0xf5c1568e3496f097ull;
constexpr std::uint64_t kPlayerIndex = 0x26a8372bb81c7a4full;
constexpr std::uint64_t kFreeAiming = 0xb41e31626c906982ull;
constexpr std::uint64_t kExists = 0xd1f0e9882bd42914ull;
constexpr std::uint64_t kDead = 0x7736afc7cce82124ull;
constexpr std::uint64_t kPosition = 0x6c660bb25792a0f9ull;
constexpr std::uint64_t kInCombat = 0x9959d871b7a60e03ull;
constexpr std::uint64_t kPainSounds = 0x6bf04f17565be3e1ull;
constexpr float kCalmRadius = 2.8f, kManagedCalmRadius = 4.5f;
constexpr float kKeepRadius = 6.0f, kManagedKeepRadius = 8.0f;

EntityId calmedPeople[kCalmedSlots];

bool playerBusy(const EntityId& player) {
  if (native<kArmed>().id(player).integer(7).run().boolean()) return true;
  std::int32_t index = native<kPlayerIndex>().run().int32();
  return native<kFreeAiming>().integer(index).run().boolean();
}

bool personExists(const EntityId& person) { return !isNativeSwitchedOff(kExists) && entityBool<kExists>(person); }

bool fighting(const EntityId& person) { return native<kInCombat>().id(person).id(EntityId{}).run().boolean(); }

bool companion(const EntityId& person) {
  return worldHooks().companionSlot && worldHooks().companionSlot(person, nullptr);
}

float distanceBetween(const Vec3& from, const Vec3& at) {
  float dx = at.x - from.x, dy = at.y - from.y, dz = at.z - from.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float distanceFrom(const Vec3& from, const EntityId& person) {
  return distanceBetween(from, native<kPosition>().id(person).integer(0).run().vec3());
}

// Managed people and companions keep the calm the plug-in gave them for its own reasons.
void release(EntityId& slot) {
  if (personExists(slot) && !isManagedPerson(slot) && !companion(slot)) native<kCalm>().id(slot).integer(0).run();
  slot = EntityId{};
}

bool keepCalm(const EntityId& person, const Vec3& from, bool on) {
  if (!on || !personExists(person)) return false;
  if (native<kDead>().id(person).integer(1).run().boolean()) return false;
  float keep = isManagedPerson(person) ? kManagedKeepRadius : kKeepRadius;
  if (!(distanceFrom(from, person) < keep)) return false;
  return !fighting(person);
}

bool calmed(const EntityId& person) {
  for (const EntityId& slot : calmedPeople)
    if (slot == person) return true;
  return false;
}

void calmNearUpkeep(const EntityId& player, const Vec3& from) {
  if (!usable<kCalm>()) return;  // the table stays as it is
  bool on = pluginSettings().calmNear && !playerBusy(player);
  for (EntityId& slot : calmedPeople)
    if (!slot.isZero() && !keepCalm(slot, from, on)) release(slot);
  const PeopleList& people = peopleList();
  if (!on || people.count == 0) return;
  for (int i = 0; i < people.count; ++i) {
    const EntityId& person = people.entries[i];
    if (people.protectedFlag[i] || companion(person) || listedFightsAnyone(i)) continue;
    float radius = isManagedPerson(person) ? kManagedCalmRadius : kCalmRadius;
    if (distanceBetween(from, listedPosition(i)) > radius || calmed(person)) continue;
    EntityId* free = nullptr;
    for (EntityId& slot : calmedPeople)
      if (!free && slot.isZero()) free = &slot;
    if (!free) return;
    *free = person;
    native<kCalm>().id(person).integer(1).run();
  }
}

}  // namespace

void tendPeopleNearPlayer(const EntityId& player, const Vec3& position) {
  calmNearUpkeep(player, position);
  const PluginSettings& settings = pluginSettings();
  if (settings.mute && worldHooks().applyMuteList) worldHooks().applyMuteList(true);
  if (settings.painMute && usable<kPainSounds>()) {
    const PeopleList& people = peopleList();
    for (int i = 0; i < people.count; ++i)
      if (!people.protectedFlag[i]) native<kPainSounds>().id(people.entries[i]).integer(1).run();
  }
}

void resetCalmedPeople() {
  for (EntityId& slot : calmedPeople) slot = EntityId{};
}

}  // namespace corvane::plugin::world
