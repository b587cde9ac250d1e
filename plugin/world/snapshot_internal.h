#pragma once
// What one snapshot pass shares between the files that write its parts. Game thread only.
#include <cstdint>

#include "plugin/host/native_call.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {

inline constexpr float kDegreesPerRadian = 57.29578f;

// nativeEntityBool through the hash's site.
inline bool nativeEntityBool(NativeSite& site, const EntityId& entity) {
  return usable(site) && Native(site).id(entity).run().boolean();
}
template <std::uint64_t Hash>
bool nativeEntityBool(const EntityId& entity) {
  return nativeEntityBool(nativeSite<Hash>, entity);
}

// A value the pass has read stands in for a second call of the same native with the same arguments in
// the same pass: the game's world holds still while the plug-in's frame runs. A native switched off
// since (a refusal or a fault in between) answers zeros, as the second call would have.
template <class T>
T again(NativeSite& site, const T& value) {
  return findNative(site).switchedOff() ? T{} : value;
}

inline float squared(float v) { return v * v; }
float distance3(const Vec3& a, const Vec3& b);

struct SnapshotPass {
  EntityId player;
  Vec3 position;
  EntityId vehicle;  // all zero on foot
  std::uint32_t count = 0;
  std::uint64_t now = 0;
  bool stealth = false;
};

// Copies the game's nearby-entity list behind the address that hash writes into a 64-byte out-buffer
// (the player's person and the buffer in, and -1 when withFlag) into out, which has room for capacity
// entries. The game's list is only good until the next native, which may change or move it: callers
// walk the copy. The count copied; 0 when the list cannot be trusted or holds more than capacity.
std::uint64_t copyGameList(std::uint64_t hash, const EntityId& player, bool withFlag, EntityId* out,
                           std::uint64_t capacity);
void buildPeopleList(const EntityId& player, const Vec3& at);
// The position of the listed person at index as this pass's list read it (the list's distance test).
Vec3 listedPosition(int index);
// Whether the listed person at index fights anyone (the combat test against the zero id), asked of the
// game once a pass for the calm test and "combat".
bool listedFightsAnyone(int index);
void writePeople(const SnapshotPass& pass);
void writeVehicles(const SnapshotPass& pass);
// The player object's keys, in order.
void writePlayer(SnapshotPass& pass, const EntityId& aim);
void writeWorldKeys(const SnapshotPass& pass);
// The "look" object, last key of the player object; nothing while no probe has hit.
void writeLook(const SnapshotPass& pass);

}  // namespace corvane::plugin::world
