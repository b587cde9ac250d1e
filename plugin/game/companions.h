#pragma once
// The companions' upkeep: the player's trail and walking it, the 400 ms on-foot follow pass with the
// move orders, the two-second companion pass (recovery, fight break-off, seats and the reports of busy
// spells, detours and step-outs), the fight guard of every frame, and the companion verbs of ACT.
// Everything lives in fixed static tables. Game thread only.
#include <cstdint>

#include "common/link_args.h"
#include "plugin/game/records.h"
#include "plugin/host/native_call.h"

namespace corvane::plugin::game {

using link::EntityId;

inline constexpr int kTrailPoints = 48;

struct TrailPoint {
  float x, y, z;
  std::int32_t number;
};

// The ring of the player's last 48 positions; numbers start at 1 and only grow.
struct PlayerTrail {
  TrailPoint points[kTrailPoints];
  int write;
  int count;
  std::int32_t counter;
};
const PlayerTrail& playerTrail();

void recordTrailPoint(const Vec4& p);
// The number of the point nearest in the horizontal plane within 3 m vertically and under 14 m; 0 for none.
std::int32_t nearestTrailPoint(const Vec4& position);
// A point 14 to 45 m behind the player along the trail; false for none.
bool trailPointBehind(const Vec4& player, Vec4* spot);
// The point of that number while it is still in the ring.
const TrailPoint* trailPointNumbered(std::int32_t number);
void startTrailWalk(CompanionSlot& slot, std::int32_t point);
void walkTrail(CompanionSlot& slot, const Vec4& companion, float d, bool needsTrail, float speed, int place);

// The 400 ms pass, first the follow upkeep, then the move orders.
void followUpkeep();
void moveOrderUpkeep();

// The two-second pass and the fight guard of every frame.
void tendCompanions();
void fightGuard();

// Map icons: the names COMPNAME gives, the icon pass of every 2 s (after the companion pass), the
// movement pass of every 250 ms.
void setCompanionName(const EntityId& id, const char* name);
void companionIconPass();
void iconMovePass();
void resetCompanionIcons();

// The presence step for kept people near the player (every 3 s) and the stays inside (every frame).
void keptPeoplePass();
void staysInside();

// Seats and groups.
int companionSeatRank(const EntityId& vehicle, int places);
int nthFreeSeat(const EntityId& vehicle, int n);
void joinPlayerGroup(const EntityId& person);
void attachToEntity(const EntityId& person, const EntityId& entity, const Vec4& offset, const Vec4& rotation);
// The seat warp: stop, note the move, straight into the seat; false when the warp native is off.
bool seatWarp(const EntityId& person, const EntityId& vehicle, int seat);
bool seatWarpUsable();

// comp_bring's spot behind the player (heading in radians) when no seat and no trail point serve.
Vec4 bringSpot(const Vec4& player, float heading, bool inVehicle, int slot);

// True while a companion's step-out runs.
bool inStepOutRecord(const EntityId& person);

// The trail and the rest state back to their state at load (for tests of the static plug-in).
void resetCompanionUpkeep();

// Fills the frame sections and the ACT verbs of the companions.
void installCompanions();
void registerCompanionVerbs();

}  // namespace corvane::plugin::game
