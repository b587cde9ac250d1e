#pragma once
// The typed bindings of the game natives that several parts of the plug-in call with one fixed shape:
// one function per native, named for what it asks of the game, built from its row of
// plugin/host/binding_table.h, which keeps the native's hash, the key the game knows. A binding copies
// its values first, searches the native state table without adding to it, and when the native is
// switched off makes no call and answers the switched-off answer (false, 0, 0.0, the zero id or vector;
// the seat test alone answers true, "the seat is free"). A refused or failed call reads the zeroed result
// and so gives the same answers. No allocation. Game thread only.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "common/link_args.h"
#include "plugin/host/binding_table.h"
#include "plugin/host/native_call.h"
#include "plugin/host/native_guard.h"

namespace corvane::plugin {

using link::EntityId;

namespace binding_detail {

struct Input {
  std::uint64_t words[2 * kMaxBindingWords] = {};
  int count = 0;
  void add(const EntityId& e) {
    words[count++] = e.first;
    words[count++] = e.second;
  }
  void add(const Vec4& v) {
    std::memcpy(words + count, &v, 16);
    count += 2;
  }
  void add(std::int32_t v) { words[count++] = static_cast<std::uint32_t>(v); }
  void add(std::uint32_t v) { words[count++] = v; }
  void add(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    words[count++] = bits;
  }
  void add(const void* p) { words[count++] = reinterpret_cast<std::uintptr_t>(p); }
};

template <class T>
constexpr char letter() {
  if constexpr (std::is_same_v<T, EntityId>) return 'e';
  else if constexpr (std::is_same_v<T, Vec4>) return 'v';
  else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t>) return 'i';
  else if constexpr (std::is_same_v<T, float>) return 'f';
  else if constexpr (std::is_same_v<T, const void*>) return 'a';
  else return '?';
}

template <Binding B, class... A>
constexpr bool matchesRow() {
  constexpr char given[] = {letter<A>()..., '\0'};
  const char* wanted = bindingShape(B).placeholders;
  for (int i = 0;; ++i) {
    if (given[i] != wanted[i]) return false;
    if (given[i] == '\0') return true;
  }
}

template <Binding B>
auto answerOf(const std::uint8_t* result) {
  constexpr Answer kind = bindingRow(B).answer;
  if constexpr (kind == Answer::None) {
    (void)result;
  } else if constexpr (kind == Answer::Bool || kind == Answer::Int) {
    std::int32_t v;
    std::memcpy(&v, result, 4);
    if constexpr (kind == Answer::Bool) return v != 0;
    else return v;
  } else if constexpr (kind == Answer::Wide) {
    std::uint64_t v;
    std::memcpy(&v, result, 8);
    return v;
  } else if constexpr (kind == Answer::Real) {
    float v;
    std::memcpy(&v, result, 4);
    return v;
  } else if constexpr (kind == Answer::Vector) {
    Vec4 v;
    std::memcpy(&v, result, 16);
    return v;
  } else {
    EntityId e;
    std::memcpy(&e.first, result, 8);
    std::memcpy(&e.second, result + 8, 8);
    if constexpr (kind == Answer::SeatFree) return e.isZero();
    else return e;
  }
}

// Where the caller's values for word I of the row begin among its input words.
template <Binding B, int I>
constexpr int inputOffset() {
  int offset = 0;
  for (int k = 0; k < I; ++k) {
    WordKind kind = bindingShape(B).words[k].kind;
    offset += kind == WordKind::Fixed ? 0 : kind == WordKind::Entity || kind == WordKind::Vector ? 2 : 1;
  }
  return offset;
}

// Word I of the row, a fixed word or the caller's value, unrolled at compile time from the table.
template <Binding B, std::size_t I>
inline void writeWord(NativeCallBlock& block, const std::uint64_t* input) {
  constexpr BindingWord word = bindingShape(B).words[I];
  constexpr int at = inputOffset<B, static_cast<int>(I)>();
  if constexpr (word.kind == WordKind::Fixed) {
    block.arguments[block.count++] = word.fixed;
  } else if constexpr (word.kind == WordKind::Entity || word.kind == WordKind::Vector) {
    block.arguments[block.count++] = input[at];
    block.arguments[block.count++] = input[at + 1];
  } else {
    block.arguments[block.count++] = input[at];
  }
}

template <Binding B, std::size_t... I>
inline void writeWords(NativeCallBlock& block, [[maybe_unused]] const std::uint64_t* input, std::index_sequence<I...>) {
  (writeWord<B, I>(block, input), ...);
}

}  // namespace binding_detail

// Calls the binding B with the values of its placeholders, in order; checked against the row at compile
// time. The values are copied first: a caller may pass parts of the call block or of shared tables.
template <Binding B, class... A>
auto bind(const A&... values) {
  static_assert(binding_detail::matchesRow<B, A...>(), "the values do not fit the row's placeholders");
  binding_detail::Input input;
  (input.add(values), ...);
  constexpr std::uint64_t hash = bindingRow(B).hash;
  // A binding never enters a hash in the state table: only the gated look-ups and the guard do.
  NativeLookup found = findNative(nativeSite<hash>);
  if (found.switchedOff()) return binding_detail::answerOf<B>(zeroResult());
  setPendingNative(hash);
  binding_detail::writeWords<B>(nativeBlock(), input.words, std::make_index_sequence<bindingShape(B).count>{});
  return binding_detail::answerOf<B>(runNativeCall(found));
}

// The player's person.
inline EntityId playerPerson() { return bind<Binding::N6471F11F>(); }
// The entity still exists.
inline bool entityExists(const EntityId& id) { return bind<Binding::ND1F0E988>(id); }
// The person is dead.
inline bool isDead(const EntityId& id) { return bind<Binding::N7736AFC7>(id); }
// The person fights the opponent (the zero id: anyone).
inline bool isFighting(const EntityId& id, const EntityId& opponent) { return bind<Binding::N9959D871>(id, opponent); }
// Stops the person's game speech.
inline void stopGameSpeech(const EntityId& id) { bind<Binding::N90F124F0>(id); }
// A presence state of a person (1 on, 0 off).
inline void setPresence(const EntityId& id, std::int32_t flag) { bind<Binding::N37B27ED0>(id, flag); }
// The settle step on a fresh or freshly placed person.
inline void settlePerson(const EntityId& id) { bind<Binding::NB8862654>(id); }
// The person's game-speech volume.
inline void setGameSpeechVolume(const EntityId& id, float volume) { bind<Binding::NDBD39D94>(id, volume); }
// Non-zero while the person talks in the game.
inline std::int32_t isTalkingInGame(const EntityId& id) { return bind<Binding::N66F84052>(id); }
// Plays a game speech line from a speech record.
inline void playGameSpeechLine(const EntityId& id, const void* record) { bind<Binding::ND72BDB9D>(id, record); }
// Marks the entity as kept by the plug-in.
inline void markKept(const EntityId& id) { bind<Binding::NF7D1A791>(id); }
// The nearest vehicle of the model (0: any) within the radius; the zero id when none.
inline EntityId nearestVehicle(const Vec4& at, float radius, std::uint32_t model) {
  return bind<Binding::NC9BAE7E4>(at, radius, model);
}
// The entity's model hash.
inline std::uint64_t modelOf(const EntityId& id) { return bind<Binding::N6DEF2C9A>(id); }
// Non-zero when the entity is a person.
inline std::int32_t isPerson(const EntityId& id) { return bind<Binding::ND225B15A>(id); }
// The entity's position.
inline Vec4 positionOf(const EntityId& id) { return bind<Binding::N6C660BB2>(id); }
// The vehicle the person sits in (0) or last used (1); the zero id when none.
inline EntityId vehicleOf(const EntityId& id, std::int32_t which) { return bind<Binding::NE5D15782>(id, which); }
// The person sits in, or gets into, a vehicle.
inline bool isInVehicle(const EntityId& id) { return bind<Binding::NE2DA35F4>(id); }
// Plays a named activity for ms.
inline void taskPlayActivity(const EntityId& id, std::uint32_t activity, std::int32_t ms) {
  bind<Binding::NEDD6EAB0>(id, activity, ms);
}
// Stops what the person does.
inline void clearTasks(const EntityId& id, std::int32_t how) { bind<Binding::NE9500D32>(id, how); }
// Non-zero when the entity is a vehicle.
inline std::int32_t isVehicle(const EntityId& id) { return bind<Binding::NA03313B3>(id); }
// Vehicle windows and lights.
inline void rollWindowsDown(const EntityId& vehicle) { bind<Binding::N96BAA334>(vehicle); }
inline void rollWindowUp(const EntityId& vehicle, std::int32_t window) { bind<Binding::NDA11EA31>(vehicle, window); }
inline void setVehicleLights(const EntityId& vehicle, std::int32_t mode) { bind<Binding::N6AD35182>(vehicle, mode); }
// Wanted level, and setting the player's.
inline std::int32_t wantedLevelOf(const EntityId& id) { return bind<Binding::NF6740262>(id); }
inline void setWantedLevel(const EntityId& player, std::int32_t level) { bind<Binding::N88C97E5E>(player, level); }
// The person's game group (128 bits); zero when none.
inline EntityId gameGroupOf(const EntityId& id) { return bind<Binding::N4B18598A>(id); }
// Keep-task switch.
inline void setKeepTask(const EntityId& id, std::int32_t keep) { bind<Binding::NF043FD10>(id, keep); }
// The person's group hash.
inline std::int32_t groupHashOf(const EntityId& id) { return bind<Binding::N9D26A0FB>(id); }
// The person's relation toward a group.
inline void setRelationToGroup(const EntityId& id, std::int32_t relation, std::uint32_t group) {
  bind<Binding::N79B61FEA>(id, relation, group);
}
// A numbered combat attribute on or off.
inline void setCombatAttribute(const EntityId& id, std::int32_t attribute, std::int32_t on) {
  bind<Binding::NF86A1FE6>(id, attribute, on);
}
// Blocks (1) or unblocks (0) the person's reactions to events.
inline void setEventsBlocked(const EntityId& id, std::int32_t block) { bind<Binding::N9268240B>(id, block); }
// The group hash and the second (default) group hash.
inline void setGroupHash(const EntityId& id, std::uint32_t group) { bind<Binding::N7D62226D>(id, group); }
inline void setDefaultGroupHash(const EntityId& id, std::uint32_t group) { bind<Binding::NAE786617>(id, group); }
// Takes the person out of its game group.
inline void removeFromGameGroup(const EntityId& id) { bind<Binding::N4EB943D1>(id); }
// A dismissed driver drives off.
inline void taskDriveOff(const EntityId& id, const EntityId& vehicle) { bind<Binding::N62CC82FF>(id, vehicle); }
// The person roams freely.
inline void taskRoam(const EntityId& id) { bind<Binding::ND8B095E4>(id); }
// Fight the target.
inline void taskFight(const EntityId& id, const EntityId& target, std::int32_t flags) {
  bind<Binding::NF8453B7B>(id, target, flags);
}
// Fight hostile people around the position within 60 m.
inline void taskFightHostilesAround(const EntityId& id, const Vec4& at) { bind<Binding::N5D642A68>(id, at); }
// Flee from the target.
inline void taskFlee(const EntityId& id, const EntityId& from) { bind<Binding::N92028316>(id, from); }
// Makes the weapon the one in hand.
inline void setWeaponInHand(const EntityId& id, std::uint32_t weapon) { bind<Binding::NAB6883F3>(id, weapon); }
// Hands up, cower, stand still.
inline void taskHandsUp(const EntityId& id, const EntityId& toward) { bind<Binding::N865806EF>(id, toward); }
inline void taskCower(const EntityId& id, const EntityId& from) { bind<Binding::N716F71EA>(id, from); }
inline void taskStandStill(const EntityId& id, std::int32_t ms) { bind<Binding::N126CE6A6>(id, ms); }
// Follow the leader at an offset.
inline void taskFollowAtOffset(const EntityId& id, const EntityId& leader, const Vec4& offset, float speed) {
  bind<Binding::NCA847381>(id, leader, offset, speed);
}
// Turn to face the target within ms.
inline void taskTurnToFace(const EntityId& id, const EntityId& target, std::int32_t ms) {
  bind<Binding::NEEACAC53>(id, target, ms);
}
// Go to the target and stop at the distance.
inline void taskGoToPerson(const EntityId& id, const EntityId& target, float stop, float speed) {
  bind<Binding::N14F2E77D>(id, target, stop, speed);
}
// Use the nearest seat or activity point within the radius.
inline void taskUseNearestActivityPoint(const EntityId& id, const Vec4& at, float radius) {
  bind<Binding::N9991D4F1>(id, at, radius);
}
// Go to the position by any means, driving when a vehicle is given.
inline void taskTravelTo(const EntityId& id, const Vec4& at, float speed, const EntityId& vehicle,
                         std::int32_t withVehicle) {
  bind<Binding::N8705C177>(id, at, speed, vehicle, withVehicle);
}
// The entity's speed in the first float.
inline Vec4 speedOf(const EntityId& id) { return bind<Binding::N5ACC207E>(id); }
// Non-zero when the person is armed.
inline std::int32_t isArmed(const EntityId& id, std::int32_t kinds) { return bind<Binding::NF5C1568E>(id, kinds); }
// The entity's heading, in radians.
inline float headingOf(const EntityId& id) { return bind<Binding::N91D0AAF8>(id); }
// The vehicle the game names as the mission's (no arguments); drive_to never takes it.
inline EntityId missionVehicle() { return bind<Binding::NF4F4E615>(); }
// Get into the vehicle on the seat.
inline void taskEnterVehicle(const EntityId& id, const EntityId& vehicle, std::int32_t seat, float speed,
                             std::int32_t flags) {
  bind<Binding::NB92F6357>(id, vehicle, seat, speed, flags);
}
// Moves the entity straight to the position.
inline void teleportTo(const EntityId& id, const Vec4& at) { bind<Binding::NF9F5FD94>(id, at); }
// Gives the person back to the game; the native takes the address of a copy of the id.
inline void giveBackToGame(const EntityId& id) {
  EntityId copy = id;
  bind<Binding::NC9AB631C>(static_cast<const void*>(&copy));
}
// The front passenger shuffles to the driver's seat.
inline void taskShuffleToDriverSeat(const EntityId& id, const EntityId& vehicle) {
  bind<Binding::N4259BC14>(id, vehicle);
}
// Nobody sits on the seat (-1 the driver's).
inline bool isSeatFree(const EntityId& vehicle, std::int32_t seat) { return bind<Binding::N8F49AC99>(vehicle, seat); }
// Leave the vehicle.
inline void taskLeaveVehicle(const EntityId& id) { bind<Binding::NC090DDB8>(id); }
// Knocks the person's prop off.
inline void knockPropOff(const EntityId& id) { bind<Binding::NC99EA0B7>(id); }
// First step of the fallback look-at.
inline void beginFallbackLook(const EntityId& id) { bind<Binding::ND3AACF23>(id); }
// The person is shooting.
inline std::int32_t isShooting(const EntityId& id) { return bind<Binding::N32F80E5E>(id); }
// The first person's relation toward the second.
inline std::int32_t relationToward(const EntityId& id, const EntityId& other) {
  return bind<Binding::NF1508EDE>(id, other);
}

}  // namespace corvane::plugin
