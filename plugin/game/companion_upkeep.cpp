// The two-second companion pass: lost companions, deck riders let go, fights broken off or joined, the
// ends of busy spells, detours and step-outs with their reports, far-behind recovery, group upkeep and
// seating with the player. Also the fight guard of every frame and the seat and group helpers.
#include <cmath>

#include "plugin/game/companions.h"
#include "plugin/game/game.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/native_shapes.h"
#include "plugin/host/settings.h"

namespace corvane::plugin::game {
namespace {

// Decides every two seconds what each companion should do next. tendCompanions reads the player's
// state once, empties the slots of lost companions and passes the others to tendCompanion with a
// running place number. That method is a ladder of stages in which an early return means that the
// stage has settled this pass, so their order is their priority: fights, detour, busy spell,
// step-out, hold, recovery, group, vehicle. fightGuard runs apart from it and speaks to it through
// the slot's eventBlockUntil and nextTargetCheckAt.
constexpr std::uint64_t kSeatOccupant = 0x8f49ac9944bf22ddull;
constexpr std::uint64_t kSeatFree = 0x355b131b1fad3e4eull;
constexpr std::uint64_t kPassengerSeats = 0xea19d1f9563aa0e3ull;
constexpr std::uint64_t kVehicleClass = 0xb9a1d69f41f0839eull;
constexpr std::uint64_t kSeatWarp = 0x61e3f9c208a4f29dull;
constexpr std::uint64_t kAttach = 0x54f86920946442c7ull;
constexpr std::uint64_t kAttached = 0x40a63f48119529c5ull;
constexpr std::uint64_t kDetach = 0x4071352c9b321629ull;
constexpr std::uint64_t kInGroup = 0xcb98ee6e644fe1c7ull;
constexpr std::uint64_t kJoinGroup = 0x9a24ce4a60cb7f01ull;
constexpr std::uint64_t kGroupMember = 0x4c0db9b8d1d0bdbfull;
constexpr std::uint64_t kWalkTo = 0xe2890029cd45bc3aull;
constexpr std::uint64_t kFightAround = 0x5d642a687e7d4a9eull;

constexpr int kBoatClass = 14;
constexpr std::uint64_t kFightNoticeGapMs = 3001;

// One notice (log line and report) for every companion the guard stops within the gap.
std::uint64_t fightNoticeAt = 0;

bool usableBinding(Binding binding) { return usable(bindingRow(binding).hash); }

void sendIdReport(link::MessageType type, const EntityId& id) {
  lineBegin(type);
  lineAppendKey("id");
  lineAppendId(id);
  lineAppendChar('}');
  lineSend();
}

void sendBusyEnd(const EntityId& id, bool far) {
  lineBegin(link::MessageType::BusyEnd);
  lineAppendKey("id");
  lineAppendId(id);
  lineAppendBoolField("far", far);
  lineAppendChar('}');
  lineSend();
}

EntityId seatOccupant(const EntityId& vehicle, int seat) {
  return Native(kSeatOccupant).id(vehicle).integer(seat).run().entity();
}

// The seat of the person among first..last; false when it sits in none of them.
bool seatOf(const EntityId& vehicle, const EntityId& person, int first, int last) {
  // Seat numbers start at -1, so callers pass -1 to include the driver and 0 to leave them out.
  for (int s = first; s <= last; ++s)
    if (seatOccupant(vehicle, s) == person) return true;
  return false;
}

bool fightingThePlayerOrACompanion(const CompanionSlot& slot, const EntityId& player) {
  if (isFighting(slot.id, player)) return true;
  for (int i = 0; i < kCompanionSlots; ++i) {
    const CompanionSlot& other = companionSlots()[i];
    if (&other == &slot || other.id.isZero() || !entityExists(other.id)) continue;
    if (isFighting(slot.id, other.id)) return true;
  }
  return false;
}

// Read once per pass, so all companions are judged against the same player position and vehicle.
struct PassFacts {
  EntityId player;
  Vec4 playerAt;
  EntityId vehicle;  // the player's; zero on foot
};

// Restarts the slot's movement record from the player's position, so that the time spent standing
// on deck does not count as being stuck or left behind.
void deckRiderLetGo(CompanionSlot& slot, const PassFacts& f, std::uint64_t now) {
  if (Native(kAttached).id(slot.id).run().boolean()) Native(kDetach).id(slot.id).integer(1).integer(1).run();
  slot.deckBoat = EntityId{};
  slot.lastMovedAt = now;
  slot.lastPos[0] = f.playerAt.x;
  slot.lastPos[1] = f.playerAt.y;
  slot.chasing = 0;
  slot.nearBest = 0;
  slot.repathUntil = 0;
  hostLog("Corvane: a companion who rode standing on your boat was let go");
}

void leaveGroupWhenThePlayerHasOne(const EntityId& person, const EntityId& player) {
  if (!gameGroupOf(player).isZero()) leavePlayerGroupUnlessExempt(person);
}

// Far-behind recovery; true when the companion pass ends here.
bool recoverFarBehind(CompanionSlot& slot, const PassFacts& f, int k, std::uint64_t now) {
  const EntityId c = slot.id;
  Vec4 at = positionOf(c);
  float dz = at.z - f.playerAt.z;
  // The timer runs while the companion is more than 6 units above or below the player and restarts
  // once the gap closes. Someone on a roof straight overhead is therefore recovered after about 6
  // seconds although the distance is small.
  if (std::fabs(dz) > 6.0f) {
    if (slot.heightSince == 0) slot.heightSince = now;
  } else {
    slot.heightSince = 0;
  }
  bool heightLong = slot.heightSince != 0 && now - slot.heightSince >= 6001;
  float catchUp = pluginSettings().formation.catchUpDistance;
  if (!((distance(at, f.playerAt) > catchUp || heightLong) && now >= slot.nextRecoveryAt)) return false;
  slot.heightSince = 0;
  // Set before the outcome is known, so a failed try waits its 10 seconds as well.
  slot.nextRecoveryAt = now + 10'000;
  if (!f.vehicle.isZero()) {
    int seat = nthFreeSeat(f.vehicle, companionSeatRank(f.vehicle, k));
    if (seat >= 0 && seatWarp(c, f.vehicle, seat)) {
      joinPlayerGroup(c);
      hostLog("Corvane: a companion who fell far behind was put in your car");
      return true;
    }
  }
  Vec4 spot{};
  bool ok = trailPointBehind(f.playerAt, &spot);
  // Without a point on the player's trail, someone merely far away is left to walk and the pass
  // goes on; a height case still has the spot computed below.
  if (!ok && !heightLong) return false;
  // For a height case the trail point must be within 3 units of the player's level, or the
  // companion could land on the wrong floor again. Otherwise the spot is 2 units behind the
  // player: with heading 0, (x, y - 2).
  if (heightLong && (!ok || std::fabs(spot.z - f.playerAt.z) > 3.0f || (spot.x == 0 && spot.y == 0))) {
    float h = headingOf(f.player);
    spot = Vec4{f.playerAt.x + 2.0f * fastSine(h), f.playerAt.y - 2.0f * fastSine(h + 1.5707963f), f.playerAt.z,
                f.playerAt.w};
  }
  clearTasks(c, 0);
  noteMovedPerson(c);
  teleportTo(c, spot);
  slot.lastMovedAt = now;
  slot.lastPos[0] = spot.x;
  slot.lastPos[1] = spot.y;
  slot.chasing = 0;
  slot.nearBest = 0;
  slot.repathUntil = 0;
  slot.levelApproach = 0;
  // Clearing the tasks removed the follow order, so it is given again. With the player in a
  // vehicle the pass continues to boarding instead.
  if (f.vehicle.isZero()) followInFormation(c, f.player, k);
  hostLog("Corvane: a companion who fell far behind was brought to you");
  return false;
}

// Expects the player to have a vehicle and the companion to be outside any. It picks a seat, then
// one of four ways: standing on deck, a direct warp, a warp or entry at the door, or a walk to the
// door.
void boardWithThePlayer(CompanionSlot& slot, const PassFacts& f, const Vec4& at, int k, std::uint64_t now) {
  const EntityId c = slot.id;
  const EntityId v = f.vehicle;
  int seat = nthFreeSeat(v, companionSeatRank(v, k));
  int cls = Native(kVehicleClass).id(v).run().int32();
  if (seat < 0 && cls == kBoatClass) {
    if (!seatOf(v, f.player, -1, 7) || speedOf(v).x >= 25.0f) return;
    // Counts the riders in the slots before this one; the loop ends on reaching the companion's
    // own slot.
    int n = 0;
    for (int i = 0; i < kCompanionSlots && &companionSlots()[i] != &slot; ++i)
      if (companionSlots()[i].deckBoat == v) ++n;
    Vec4 b = positionOf(v);
    float hb = headingOf(v);
    float s = fastSine(hb), co = fastSine(hb + 1.5707963f);
    float dx = f.playerAt.x - b.x, dy = f.playerAt.y - b.y;
    // Turns the player's offset from the boat into the boat's own axes: along is toward the bow,
    // across is to the right. With heading 0 they are simply dy and dx.
    float along = co * dy - s * dx;
    float across = co * dx + s * dy;
    float step = 1.1f + 0.7f * static_cast<float>(n / 2);
    // Riders alternate right and left and stand further off with each pair: n = 0 and 1 use a step
    // of 1.1, n = 2 and 3 use 1.8. The step goes back from a player standing forward and ahead
    // from one standing aft, so with along 2.0 the first rider stands at 0.9.
    Vec4 offset{n % 2 == 0 ? 0.55f : -0.55f, along > 0.4f ? along - step : along + step, f.playerAt.z - b.z, 0.0f};
    // When the player is off to one side the rider shifts 0.3 to the other, so the first rider's
    // 0.55 becomes 0.25 with the player on the right.
    if (across > 0.3f) offset.x -= 0.3f;
    else if (across < -0.3f) offset.x += 0.3f;
    clearTasks(c, 0);
    noteMovedPerson(c);
    attachToEntity(c, v, offset, Vec4{});
    // From the next pass on, this keeps tendCompanion from doing anything else with the rider
    // until the player's vehicle is no longer this boat.
    slot.deckBoat = v;
    joinPlayerGroup(c);
    hostLog("Corvane: no seat left on your boat: a companion rides standing on deck");
    return;
  }
  if (seat < 0) return;
  // These classes get no walk to a door: the companion is put in a seat once the player sits
  // inside, and until then each pass simply tries again.
  if (cls == 14 || cls == 15 || cls == 16) {
    if (seatOf(v, f.player, -1, 7) && seatWarp(c, v, seat)) {
      joinPlayerGroup(c);
      hostLog("Corvane: a companion was put aboard with you");
    }
    return;
  }
  if (!usableBinding(Binding::NB92F6357)) return;
  bool playerIn = seatOf(v, f.player, -1, 3);
  Vec4 vp = positionOf(v);
  float hv = headingOf(v);
  float s = fastSine(hv), co = fastSine(hv + 1.5707963f);
  // Even seats have their door on the right and odd ones on the left; seat 0 is slightly ahead of
  // the middle and the rest behind it. With heading 0, seat 1 gives (vp.x - 1.7, vp.y - 0.9).
  float side = seat % 2 == 0 ? 1.0f : -1.0f;
  float fb = seat == 0 ? 0.3f : -0.9f;
  float doorX = vp.x + 1.7f * side * co - fb * s, doorY = vp.y + 1.7f * side * s + fb * co;
  float q = squaredFlat(at.x, at.y, doorX, doorY);
  float qc = squaredFlat(at.x, at.y, vp.x, vp.y);
  // The limits are squared distances: 2.6 units from the door or 3.4 from the middle of the car.
  if (playerIn && (q < 6.76f || qc < 11.56f) && seatWarpUsable()) {
    seatWarp(c, v, seat);
    joinPlayerGroup(c);
    hostLog("Corvane: a companion at your car took their seat");
    return;
  }
  // Reached within 2.2 units of the door only when the warp cannot be used, since the test above
  // covers that distance.
  if (playerIn && q <= 4.84f) {
    taskEnterVehicle(c, v, seat, 1.4f, 1);
    return;
  }
  if (usable(kWalkTo)) {
    // A new walk order waits 1.5 seconds, so the walk is not restarted by each call. Beyond 15
    // units from the door (225 squared) the faster pace is used.
    if (now >= slot.nextDoorOrderAt) {
      slot.nextDoorOrderAt = now + 1500;
      Vec4 door{doorX, doorY, vp.z, 0.0f};
      callNativeShape22(kWalkTo, &c, &door, q > 225.0f ? 2.0f : 1.4f);
    }
    return;
  }
  taskEnterVehicle(c, v, seat, 1.4f, 1);
}

void tendCompanion(CompanionSlot& slot, const PassFacts& f, int k) {
  const EntityId c = slot.id;
  const FormationSettings& form = pluginSettings().formation;
  // Cleared first and set only at the very end, so a return from any stage leaves the companion
  // marked as not free.
  slot.onFootFree = 0;
  bool inCombat = isFighting(c, EntityId{});
  bool inVeh = isInVehicle(c);
  bool hasVehicle = !f.vehicle.isZero();
  std::uint64_t now = nowMs();
  if (!slot.deckBoat.isZero()) {
    if (f.vehicle == slot.deckBoat && entityExists(slot.deckBoat) && !inVeh) return;
    deckRiderLetGo(slot, f, now);
  }
  Vec4 at = positionOf(c);
  float d = distance(at, f.playerAt);
  // A companion on hold may go on fighting. Others stop when either side is in a vehicle, or when
  // they are over 40 units away while the player is not fighting. Clearing inCombat lets the later
  // stages treat them as free in this same pass.
  if (inCombat && !slot.hold) {
    bool vehFlag = inVeh || hasVehicle;
    if (vehFlag || (d > 40.0f && !isFighting(f.player, EntityId{}))) {
      clearTasks(c, 0);
      setEventsBlocked(c, 1);
      slot.eventBlockUntil = now + (vehFlag ? 4000 : 12'000);
      if (slot.busyUntil != 0) {
        slot.busyUntil = 0;
        sendBusyEnd(c, true);
      }
      hostLog("Corvane: a companion broke off the fight to stay with you");
      inCombat = false;
    }
  }
  if (inVeh || hasVehicle) {
    if (slot.eventBlockUntil == 0) setEventsBlocked(c, 1);
    // Extends the block to at least 3 seconds ahead, longer than the gap between passes, so it
    // does not lapse during a ride. A longer block, such as the 4 seconds set above, is not
    // shortened.
    if (slot.eventBlockUntil < now + 3000) slot.eventBlockUntil = now + 3000;
  }
  if (slot.eventBlockUntil != 0 && slot.eventBlockUntil <= now) {
    slot.eventBlockUntil = 0;
    // Guards stay blocked after the time runs out, in line with what bindCompanion sets for them.
    if (!slot.guard) setEventsBlocked(c, 0);
  }
  bool needNew = false;
  if (inCombat && now >= slot.nextTargetCheckAt) {
    const EntityId t = slot.combatTarget;
    // A companion in a fight keeps its target unless that target is gone, dead, no longer being
    // fought or over 60 units from the player. A good target is looked at again after 4 seconds.
    needNew =
        t.isZero() || !entityExists(t) || isDead(t) || !isFighting(c, t) || distance(positionOf(t), f.playerAt) > 60.0f;
    if (!needNew) slot.nextTargetCheckAt = now + 4000;
  }
  if (form.companionsFight && !slot.hold && slot.eventBlockUntil == 0 && !inVeh && d < 60.0f && !hasVehicle &&
      !(inCombat && !needNew) && now >= slot.nextTargetCheckAt) {
    EntityId t = pickCompanionFightTarget(f.player, f.playerAt, at);
    // Being handed the same target again counts as finding none, so the running fight task is not
    // restarted.
    if (inCombat && t == slot.combatTarget) t = EntityId{};
    if (t.isZero()) {
      slot.nextTargetCheckAt = now + 4000;
    } else {
      slot.nextTargetCheckAt = now + (inCombat ? 4000 : 6000);
      slot.combatTarget = t;
      slot.combatTargetAt = now;
      setCombatAttribute(c, 7, 1);
      setCombatAttribute(c, 43, 1);
      setCombatAttribute(c, 23, 1);
      setCombatAttribute(c, 8, 0);
      taskFight(c, t, 16);
      setKeepTask(c, 1);
      return;
    }
  }
  if (isBusyUntil(c) && !(inCombat || hasVehicle) && d < 12.0f) return;
  if (slot.detourUntil != 0) {
    now = nowMs();
    d = distance(positionOf(c), f.playerAt);
    bool goesOn;
    // A detour with detourStay survives the player sitting in a vehicle as long as they have not
    // been seen on foot. Once they have, getting into a vehicle ends it. Other detours end as soon
    // as the player has a vehicle.
    if (slot.detourStay) {
      if (hasVehicle) {
        goesOn = now < slot.detourUntil && !inCombat && d <= slot.detourRadius && !slot.detourSawOnFoot;
      } else {
        slot.detourSawOnFoot = 1;
        goesOn = now < slot.detourUntil && !inCombat && d <= slot.detourRadius;
      }
    } else {
      goesOn = now < slot.detourUntil && !inCombat && !hasVehicle && d <= slot.detourRadius;
    }
    if (goesOn) return;
    slot.detourUntil = 0;
    slot.detourRadius = 90.0f;
    slot.detourStay = 0;
    slot.detourSawOnFoot = 0;
    leaveGroupWhenThePlayerHasOne(c, f.player);
    if (!inCombat && !hasVehicle) {
      clearTasks(c, 0);
      followInFormation(c, f.player, k);
    }
    sendIdReport(link::MessageType::DetourEnd, c);
  }
  if (slot.busyUntil != 0) {
    now = nowMs();
    d = distance(positionOf(c), f.playerAt);
    bool far = d > slot.busyRadius;
    // A fight ends a busy spell only for a guard; time running out or leaving the radius ends it
    // for anyone. While it lasts the companion is still kept out of the player's group.
    if (!(now >= slot.busyUntil || (inCombat && slot.guard) || far)) {
      leavePlayerGroupUnlessExempt(c);
      return;
    }
    slot.busyUntil = 0;
    leaveGroupWhenThePlayerHasOne(c, f.player);
    sendBusyEnd(c, far);
  }
  if (slot.stepOutUntil != 0) {
    now = nowMs();
    d = distance(positionOf(c), f.playerAt);
    // The step-out lasts while the player still has a vehicle and the companion stays within 25
    // units without fighting. The 10-second stand task is renewed after 8 seconds, so it does not
    // run out in between.
    if (hasVehicle && d <= 25.0f && now < slot.stepOutUntil && !inCombat) {
      if (!inVeh && now >= slot.holdRetaskAt) {
        taskStandStill(c, 10'000);
        setKeepTask(c, 1);
        slot.holdRetaskAt = now + 8000;
      }
      return;
    }
    slot.stepOutUntil = 0;
    leaveGroupWhenThePlayerHasOne(c, f.player);
    clearTasks(c, 0);
    sendIdReport(link::MessageType::StepOutEnd, c);
  }
  // Placed before recovery and boarding, so a waiting companion is neither brought along nor
  // seated.
  if (slot.hold) {
    if (!inVeh && !inCombat && now >= slot.holdRetaskAt) {
      taskStandStill(c, 20'000);
      setKeepTask(c, 1);
      slot.holdRetaskAt = now + 8000;
    }
    return;
  }
  if (form.catchUpDistance > 0 && !inVeh && !inCombat && usableBinding(Binding::NF9F5FD94) && !isDead(f.player)) {
    if (recoverFarBehind(slot, f, k, now)) return;
  }
  // Guards have their whole setup renewed; others are only kept out of the player's group.
  if (slot.guard) {
    bindCompanion(c, f.player);
  } else {
    gameGroupOf(f.player);
    leavePlayerGroupUnlessExempt(c);
  }
  if (slot.guard && !inVeh && !inCombat && !hasVehicle && isFighting(f.player, EntityId{})) {
    if (distance(positionOf(c), f.playerAt) < 60.0f && usable(kFightAround)) {
      // Returns even when no new order is due, so that the later stages do not interrupt the fight
      // for the 8 seconds between orders.
      if (now >= slot.nextTargetCheckAt) {
        slot.nextTargetCheckAt = now + 8000;
        taskFightHostilesAround(c, f.playerAt);
      }
      return;
    }
  }
  // Group membership is wanted only during a shared ride; leavePlayerGroupUnlessExempt spares
  // people in the player's own vehicle, so the two do not undo each other.
  if (inVeh && hasVehicle && vehicleOf(c, 0) == f.vehicle) joinPlayerGroup(c);
  if (!inVeh && hasVehicle && !inCombat) return boardWithThePlayer(slot, f, positionOf(c), k, now);
  if (inVeh && !hasVehicle && !inCombat && distance(positionOf(c), f.playerAt) > 6.0f) {
    taskLeaveVehicle(c);
    return;
  }
  if (!inVeh && !inCombat && !hasVehicle) slot.onFootFree = 1;
  else slot.idleHandled = 0;
}

}  // namespace

// Counts, among the first places slots, the living companions who are not yet in this vehicle. The
// result tells nthFreeSeat how many free seats to leave for them: with three slots looked at and
// one of them already riding, it is 2.
int companionSeatRank(const EntityId& vehicle, int places) {
  if (places < 1) return 0;
  if (places > kCompanionSlots) places = kCompanionSlots;
  int rank = 0;
  for (int i = 0; i < places; ++i) {
    const EntityId c = companionSlots()[i].id;
    if (c.isZero() || !entityExists(c) || isDead(c)) continue;
    if (isInVehicle(c) && vehicleOf(c, 0) == vehicle) continue;
    ++rank;
  }
  return rank;
}

// Counts free seats from 0, leaving out the driver's. With seats 0 and 2 free, n = 0 gives 0, n =
// 1 gives 2, and so does any larger n, since the last free seat is the fallback. With none free
// the result is -3, so callers test for a negative value.
int nthFreeSeat(const EntityId& vehicle, int n) {
  int seats = Native(kPassengerSeats).id(vehicle).run().int32();
  // An implausible seat count is treated as a single passenger seat.
  if (seats < 1 || seats > 15) seats = 1;
  bool freeTestOn = usable(kSeatFree);
  int found = 0, last = -3;
  for (int s = 0; s < seats; ++s) {
    bool free =
        freeTestOn ? Native(kSeatFree).id(vehicle).integer(s).run().boolean() : seatOccupant(vehicle, s).isZero();
    if (!free) continue;
    if (found++ == n) return s;
    last = s;
  }
  return last;
}

void joinPlayerGroup(const EntityId& person) {
  CompanionSlot* slot = companionSlotById(person);
  if (!slot || !entityExists(person)) return;
  EntityId group = gameGroupOf(playerPerson());
  if (group.isZero()) return;
  // The game's own answer is preferred; the slot's flag stands in when that call cannot be used,
  // and it may lag behind the game.
  if (usable(kInGroup)) {
    if (Native(kInGroup).id(person).id(group).integer(0).run().boolean()) return;
  } else if (slot->inGroup) {
    return;
  }
  Native(kJoinGroup).id(person).id(group).run();
  Native(kGroupMember).id(person).id(group).integer(0).run();
  slot->groupChangedAt = nowMs();
  slot->inGroup = 1;
}

void attachToEntity(const EntityId& person, const EntityId& entity, const Vec4& offset, const Vec4& rotation) {
  if (!usable(kAttach)) return;
  Native(kAttach)
      .id(person)
      .id(entity)
      .integer(0)
      .pair(&offset)
      .pair(&rotation)
      .integer(0)
      .integer(0)
      .integer(0)
      .integer(1)
      .integer(2)
      .run();
}

bool seatWarpUsable() { return usable(kSeatWarp); }

// True means that the warp was ordered, not that the person was seen in the seat. Tasks are
// cleared even if the seat is then refused.
bool seatWarp(const EntityId& person, const EntityId& vehicle, int seat) {
  if (!seatWarpUsable()) return false;
  clearTasks(person, 0);
  noteMovedPerson(person);
  callNativeShape12(kSeatWarp, &person, &vehicle, seat);
  return true;
}

void tendCompanions() {
  PassFacts f;
  f.player = playerPerson();
  f.playerAt = positionOf(f.player);
  f.vehicle = vehicleOf(f.player, 0);
  int k = 0;
  for (int i = 0; i < kCompanionSlots; ++i) {
    CompanionSlot& slot = companionSlots()[i];
    if (slot.id.isZero()) continue;
    if (!entityExists(slot.id) || isDead(slot.id)) {
      // Copied because resetting the slot wipes the id that the report needs.
      EntityId gone = slot.id;
      resetCompanionSlot(slot);
      sendIdReport(link::MessageType::Lost, gone);
      continue;
    }
    // k advances only for living companions, so a lost one leaves no gap in the formation.
    tendCompanion(slot, f, k++);
  }
}

void fightGuard() {
  EntityId player = playerPerson();
  if (player.isZero()) return;
  std::uint64_t now = nowMs();
  for (int i = 0; i < kCompanionSlots; ++i) {
    CompanionSlot& slot = companionSlots()[i];
    if (slot.id.isZero() || !entityExists(slot.id) || isDead(slot.id) || !isFighting(slot.id, EntityId{})) continue;
    if (!fightingThePlayerOrACompanion(slot, player)) continue;
    clearTasks(slot.id, 0);
    setEventsBlocked(slot.id, 1);
    // A block that is still running makes tendCompanion pick no new target, which keeps the
    // companion from going straight back into a fight.
    if (slot.eventBlockUntil < now + 2000) slot.eventBlockUntil = now + 2000;
    slot.combatTarget = EntityId{};
    slot.nextTargetCheckAt = now + 2000;
    // Only the log line and the report are held back within the gap; the fight itself is stopped
    // each time.
    if (fightNoticeAt == 0 || now - fightNoticeAt >= kFightNoticeGapMs) {
      fightNoticeAt = now;
      hostLog("Corvane: a companion turned on you or another companion: stopped");
      sendIdReport(link::MessageType::InfightStopped, slot.id);
    }
  }
}

void resetFightGuard() { fightNoticeAt = 0; }

bool inStepOutRecord(const EntityId& person) {
  const CompanionSlot* slot = companionSlotById(person);
  return slot && slot->stepOutUntil != 0;
}

}  // namespace corvane::plugin::game
