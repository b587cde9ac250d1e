#pragma once
// The shared records of game control: the eight companion slots, the people the plug-in created or
// keeps, the hop-in state and the sixteen behaviour-package records, which several parts of game control
// read and write (the companion upkeep, spawning, hop-in and the packages). The slots start in their
// empty state, the rest zero; all live for the whole load of the plug-in, are never saved, and a lost
// pipe changes none of them. Game thread only.
#include <cstdint>
#include <type_traits>

#include "common/link_args.h"

namespace corvane::plugin::game {

using link::EntityId;

inline constexpr int kCompanionSlots = 8;
inline constexpr int kSpawnedPeople = 160;
inline constexpr int kPackageSlots = 16;

struct Offset2 {
  float right = 0;
  float forward = 0;
};

// One companion; free while id is the zero id. Times are plug-in milliseconds, 0 unset.
struct CompanionSlot {
  EntityId id;                     // claimCompanionSlot; cleared by the reset
  std::uint64_t heightSince;       // companion upkeep: first seen over 6 m above or below the player
  std::uint8_t guard;              // bodyguard mode; OR-ed in, cleared by ACT unguard and the reset
  std::int32_t savedGroup;         // the group hash before it became a companion
  std::int32_t savedDefaultGroup;  // the second (default) group hash before
  std::uint8_t hold;               // told to wait where it is
  std::uint64_t holdRetaskAt;
  std::uint64_t detourUntil;
  std::uint64_t stepOutUntil;
  std::uint64_t busyUntil;
  float busyRadius;               // metres
  std::int32_t followSpeedClass;  // 1 walk, 2 run, 3 sprint; -1 before the first follow task
  std::int32_t followKind;        // the formation kind of the last follow task; -1 before it
  std::uint64_t groupChangedAt;
  std::uint8_t inGroup;
  float detourRadius;  // metres
  std::uint8_t detourStay;
  std::uint8_t detourSawOnFoot;
  std::uint64_t nextTargetCheckAt;
  std::uint64_t followOrderedAt;
  std::uint8_t onFootFree;
  std::uint8_t idleHandled;
  std::uint8_t ownOffsetSet;
  Offset2 ownOffset;  // right, forward of the player
  std::uint64_t ownOffsetAt;
  std::uint64_t nextFaceAt;
  float lastPos[2];
  std::uint64_t lastMovedAt;
  std::uint64_t repathUntil;
  std::int32_t repathCount;
  std::uint8_t standing;
  std::uint8_t nudged;
  std::uint8_t levelApproach;
  std::uint64_t chaseOrderedAt;
  std::uint64_t gatherOrderedAt;
  std::uint64_t eventBlockUntil;
  std::uint64_t nextDoorOrderAt;
  std::uint8_t chasing;
  float nearBest;
  std::uint64_t nearBestAt;
  std::uint64_t nextRecoveryAt;
  EntityId combatTarget;
  std::uint64_t combatTargetAt;
  EntityId deckBoat;
  float farBest;
  std::uint64_t farBestAt;
  std::uint8_t onTrail;
  std::int32_t trailPoint;
  std::int32_t trailOrderedPoint;
  std::uint64_t trailSince;
  std::uint64_t trailOrderedAt;
  std::uint64_t trailProgressAt;
  float trailBest;  // square metres
  std::int32_t trailSkips;
};
static_assert(std::is_trivially_copyable_v<CompanionSlot> && std::is_standard_layout_v<CompanionSlot>);

// The empty state: every field zero except busyRadius 100, detourRadius 90 and both follow fields -1.
inline constexpr CompanionSlot kEmptyCompanionSlot = [] {
  CompanionSlot slot{};
  slot.busyRadius = 100.0f;
  slot.detourRadius = 90.0f;
  slot.followKind = -1;
  slot.followSpeedClass = -1;
  return slot;
}();

struct HopInState {
  std::uint64_t lastInVehicleAt;
  std::uint8_t keyWasDown;
  std::uint64_t nextCarCheckAt;
  EntityId target;          // the car of the last hop-in
  std::int32_t targetSeat;  // or -3
  std::uint64_t pendingUntil;
  EntityId exemptDriver;
  std::uint64_t exemptUntil;
  EntityId fixVehicle;
  EntityId fixDriver;
  std::uint64_t fixUntil;
};
static_assert(std::is_trivially_copyable_v<HopInState>);

// One behaviour package; free while person is the zero id. The empty state is all zero.
struct PackageSlot {
  EntityId person;
  EntityId target;             // zero: the player
  char kind;                   // 't' talk, 'h' hold, 'f' follow
  std::uint64_t turnDeadline;  // 0: at once
  std::uint8_t turning;
  std::uint8_t run;
  std::uint8_t busy;            // the person was not idle on foot
  std::uint64_t startDeadline;  // start + 6000; a talker steps closer only before it
  std::uint8_t wasMoving;
};
static_assert(std::is_trivially_copyable_v<PackageSlot>);

CompanionSlot* companionSlots();  // kCompanionSlots
// The slot holding the id, tested in slot order; nullptr for none and for the zero id.
CompanionSlot* companionSlotById(const EntityId& id);
// Puts a slot in its empty state (a freed slot, or one a report gives up).
void resetCompanionSlot(CompanionSlot& slot);
// The number of occupied slots.
int companionCount();

// kSpawnedPeople entries. An entry is only ever overwritten, never emptied, and a new person takes the
// first empty one, so the used entries come first and the first zero entry ends the list.
const EntityId* spawnedPeople();
bool isSpawnedPerson(const EntityId& id);
// Enters a person: nothing when listed; else the first entry that is empty or whose entity is gone (the
// first entry whatever it holds while the existence test is switched off); when all 160 still exist,
// the one farthest from the player, the first of equal distances.
void rememberSpawnedPerson(const EntityId& id);

HopInState& hopInState();

PackageSlot* packageSlots();  // kPackageSlots
PackageSlot* packageSlotByPerson(const EntityId& id);

// All four records back to their state at load (for tests of the static plug-in).
void resetGameRecords();

}  // namespace corvane::plugin::game
