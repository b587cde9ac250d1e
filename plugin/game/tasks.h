#pragma once
// The person task helpers: each turns one intention about one person into its natives. Every helper
// that acts on a person first checks that the person exists and does nothing otherwise; a switched-off
// native skips only its own step. The tables here are static and fixed in size; times are plug-in
// milliseconds. Game thread only.
#include <cstdint>

#include "common/link_args.h"
#include "plugin/game/records.h"
#include "plugin/host/native_call.h"

namespace corvane::plugin::game {

using link::EntityId;

inline constexpr int kStandingPeople = 8;
inline constexpr int kMoveOrders = 16;
inline constexpr int kBusyEntries = 16;
inline constexpr int kInsideEntries = 8;

// The protected test: the people list's protected flag for a listed person, else the test made on the
// spot. True means: a story or mission character, never acted on.
bool entityAliveById(const EntityId& person);

// Companions.
bool claimCompanionSlot(const EntityId& person, bool guard);
void bindCompanion(const EntityId& person, const EntityId& leader);
void releaseCompanion(const EntityId& person);
void leavePlayerGroupUnlessExempt(const EntityId& person);
void leavePlayerGroup(const EntityId& person);
void followInFormation(const EntityId& person, const EntityId& leader, int place);
// True (with a notice) when a companion is told to fight the player or another companion.
bool refuseCompanionFight(const EntityId& person, const EntityId& target);
// The person a companion should fight, or the zero id.
EntityId pickCompanionFightTarget(const EntityId& anchor, const Vec4& centre, const Vec4& scoring);

// Looking and standing.
void lookAtPerson(const EntityId& person, const EntityId& target);
// The look-at native resolved by name (0 until found, or when the host does not know it).
std::uint64_t lookAtNative();
bool isIdleOnFoot(const EntityId& person);
void noteStandingPerson(const EntityId& person);
bool isStandingPerson(const EntityId& person);

// Move orders: person, target, deadline (60 s), the speed and a done flag; kept up by the follow upkeep.
struct MoveOrder {
  EntityId person;
  EntityId target;
  std::uint64_t deadline;
  float value;
  std::uint8_t done;
};
MoveOrder* moveOrders();  // kMoveOrders
void noteMoveOrder(const EntityId& person, const EntityId& target, float value);

// The busy table: entries are never emptied; an expired one is free for reuse.
struct BusyEntry {
  EntityId person;
  std::uint64_t busyUntil;
};
const BusyEntry* busyEntries();  // kBusyEntries
void markBusyFor(const EntityId& person, std::uint64_t ms);
bool isBusyUntil(const EntityId& person);

// Stays inside: the person is hidden for 5 s to 10 min and brought out with a "came_out" report.
struct InsideEntry {
  EntityId person;
  std::uint64_t until;
};
InsideEntry* insideEntries();  // kInsideEntries
void goInsidePerson(const EntityId& person, std::uint64_t ms);
void bringOutPerson(InsideEntry& entry);

// The standing list, move orders, busy table and inside list emptied (for tests of the static plug-in).
void resetTaskTables();

// Formation geometry.
// The straight distance in three dimensions, and the square of the distance in the ground plane.
float distance(const Vec4& a, const Vec4& b);
float squaredFlat(float ax, float ay, float bx, float by);
// A verb's "x,y,z" argument as a position (missing values 0).
Vec4 pointOf(const char* argument);
float fastSine(float x);
float fastAtan2(float y, float x);
// (right, forward) in metres of place n among m companions, for the FORM settings.
Offset2 formationOffset(int n, int m);

}  // namespace corvane::plugin::game
