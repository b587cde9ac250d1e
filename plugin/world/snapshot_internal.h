#pragma once
// What one snapshot pass shares between the files that write its parts. Game thread only.
#include <cstdint>

#include "plugin/host/native_call.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {

inline constexpr float kDegreesPerRadian = 57.29578f;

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
void writePeople(const SnapshotPass& pass);
void writeVehicles(const SnapshotPass& pass);
// The player object's keys, in order.
void writePlayer(SnapshotPass& pass, const EntityId& aim);
void writeWorldKeys(const SnapshotPass& pass);
// The "look" object, last key of the player object; nothing while no probe has hit.
void writeLook(const SnapshotPass& pass);

}  // namespace corvane::plugin::world
