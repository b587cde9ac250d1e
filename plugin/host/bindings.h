#pragma once
// Typed bindings of the game natives the command handlers share: one function per native, named after
// its hash, each a plain call (a switched-off native gives the zero answer without a call). Game thread
// only.
#include <cstdint>

#include "common/link_args.h"
#include "plugin/host/native_call.h"

namespace corvane::plugin {

using link::EntityId;

// The player's person.
inline EntityId native6471F11F() { return Native(0x6471f11ff69d8a77ull).run().entity(); }
// True while the game still has the entity.
inline bool nativeD1F0E988(const EntityId& entity) { return entityBool(0xd1f0e9882bd42914ull, entity); }
// Non-zero when the entity is a person.
inline std::int32_t nativeD225B15A(const EntityId& entity) { return entityInt(0xd225b15a307e896eull, entity); }
// Non-zero when the entity is dead.
inline std::int32_t native7736AFC7(const EntityId& entity) {
  return Native(0x7736afc7cce82124ull).id(entity).integer(1).run().int32();
}
// The entity's position.
inline Vec3 native6C660BB2(const EntityId& entity) {
  return Native(0x6c660bb25792a0f9ull).id(entity).integer(0).run().vec3();
}
// The entity's model.
inline std::uint64_t native6DEF2C9A(const EntityId& entity) {
  return Native(0x6def2c9a2589560cull).id(entity).run().uint64();
}
// Non-zero while the person sits in any vehicle.
inline std::int32_t nativeE2DA35F4(const EntityId& person) { return entityInt(0xe2da35f466854298ull, person); }
// The vehicle the person sits in (flag 0: now); the zero id on foot.
inline EntityId nativeE5D15782(const EntityId& person, std::uint32_t flag) {
  return Native(0xe5d157829f6b52feull).id(person).integer(static_cast<std::int32_t>(flag)).run().entity();
}
// The two talk natives played at the start of a line, and the stop of the person's game speech.
inline void native37B27ED0(const EntityId& person, std::int32_t value) {
  Native(0x37b27ed0e86b4b03ull).id(person).integer(value).run();
}
inline void nativeB8862654(const EntityId& person) { Native(0xb88626548bb4610bull).id(person).run(); }
inline void native90F124F0(const EntityId& person) { Native(0x90f124f047413f35ull).id(person).run(); }
// The person's game speech volume, 0 silent to 1 full.
inline void nativeDBD39D94(const EntityId& person, float volume) {
  Native(0xdbd39d942fa529e0ull).id(person).real(volume).run();
}
// Plays the game speech line of a 72-byte speech record on the person.
inline void nativeD72BDB9D(const EntityId& person, const void* record) {
  Native(0xd72bdb9d71fb0122ull).id(person).address(record).run();
}
// With 1: ends the player's scenario. Starts a scenario in place (-1: no time limit).
inline void nativeE9500D32(const EntityId& person, std::int32_t value) {
  Native(0xe9500d321e10c3edull).id(person).integer(value).run();
}
inline void nativeEDD6EAB0(const EntityId& person, std::uint32_t scenario, std::int32_t time) {
  Native(0xedd6eab0adb4abc9ull).id(person).integer(static_cast<std::int32_t>(scenario)).integer(time).run();
}
// The vehicle's windows and lights (2 forced on, 1 off).
inline void native96BAA334(const EntityId& vehicle) { Native(0x96baa334b9ddfc73ull).id(vehicle).run(); }
inline void nativeDA11EA31(const EntityId& vehicle, std::int32_t window) {
  Native(0xda11ea31d6b94ba3ull).id(vehicle).integer(window).run();
}
inline void native6AD35182(const EntityId& vehicle, std::int32_t mode) {
  Native(0x6ad351829d60f5f1ull).id(vehicle).integer(mode).run();
}

}  // namespace corvane::plugin
