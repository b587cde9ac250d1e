// The on-foot follow upkeep of every 400 ms: the trail, choosing who walks with the player, places in the
// formation, gathering beside a settled player, turning toward a resting one, and getting stuck
// companions moving again; then the move orders that approach leaves.
#include <cmath>

#include "plugin/game/companions.h"
#include "plugin/game/game.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/frame.h"
#include "plugin/host/host.h"
#include "plugin/host/native_shapes.h"
#include "plugin/host/settings.h"

namespace corvane::plugin::game {

void resetPlayerTrail();
void resetFightGuard();

namespace {

constexpr std::uint64_t kWalkTo = 0xe2890029cd45bc3aull;
constexpr std::uint64_t kGoToPerson = 0x42df04cf8f2d2b40ull;
constexpr std::uint64_t kStayOnSpot = 0x679453dc5eb4a040ull;
constexpr std::uint64_t kNudge = 0xbcaeed0e7626033dull;
constexpr std::uint64_t kLineOfSight = 0xd2dc5e5303200848ull;
constexpr std::uint64_t kInterior = 0xa89b909e4be89767ull;
constexpr std::uint64_t kTaskState = 0x79cd772a880e4147ull;
constexpr std::uint64_t kStealth = 0xd694cd2b5ed980b4ull;
constexpr std::uint64_t kSettleStarts = 0xc81a652a609a243aull;
constexpr std::uint64_t kSettleGoesOn = 0x95ccff1ac6674ed8ull;

constexpr float kPi = 3.14159265f;

// stillSince is 0 while the player moves or rides. settledAt is 0 while no settling counts, and
// settleX and settleY keep the spot where it began.
struct RestState {
  std::uint64_t stillSince;
  std::uint64_t settledAt;
  float settleX, settleY;
};
RestState rest;

// number is the companion's turn in the slot scan and survives the sort. It picks the gathering
// spot and goes to followInFormation, while the formation place comes from the sorted index.
struct Listed {
  CompanionSlot* slot;
  float lateral;
  int number;
};

bool usableBinding(Binding binding) { return usable(bindingRow(binding).hash); }

void goToPlayer(const EntityId& person, const EntityId& player, float speed) {
  callNativeShape21(kGoToPerson, &person, &player, speed, 0);
}

// Both sorts are stable insertion sorts that exchange only on strictly greater.
void sortByLateral(Listed* list, int n) {
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && list[j - 1].lateral > list[j].lateral; --j) {
      Listed t = list[j];
      list[j] = list[j - 1];
      list[j - 1] = t;
    }
}
void sortByRight(Offset2* places, int n) {
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && places[j - 1].right > places[j].right; --j) {
      Offset2 t = places[j];
      places[j] = places[j - 1];
      places[j - 1] = t;
    }
}

// Taken once per pass, so that every companion is judged against the same player position, speed
// and heading.
struct PlayerFacts {
  EntityId id;
  Vec4 at;
  float speed;
  float sine, cosine;
  bool gather;
  bool restedLong;
};

void gatherCompanion(CompanionSlot& slot, const PlayerFacts& p, const Vec4& q, float d, int i, std::uint64_t now) {
  // The spots lie in a row 0.6 m behind the player, alternating sides: numbers 0 to 3 get 1.1,
  // -1.1, 1.8 and -1.8 m to the right.
  float o = 1.1f + 0.7f * static_cast<float>(i / 2);
  if (i % 2 != 0) o = -o;
  Vec4 spot{p.at.x + 0.6f * p.sine + o * p.cosine, p.at.y - 0.6f * p.cosine + o * p.sine, p.at.z, p.at.w};
  if (distance(q, spot) > 1.6f) {
    // A companion already standing stays put when the spot shifts with the player's heading.
    // Others get a walk order at most once every 1.5 s.
    if (slot.standing) return;
    slot.idleHandled = 1;
    if (now - slot.gatherOrderedAt > 1500 && usable(kWalkTo)) {
      slot.gatherOrderedAt = now;
      callNativeShape22(kWalkTo, &slot.id, &spot, d > 8.0f ? 2.0f : 1.0f);
    }
    return;
  }
  if (slot.standing) return;
  slot.standing = 1;
  slot.idleHandled = 1;
  clearTasks(slot.id, 0);
  Native(kStayOnSpot).id(slot.id).integer(-1).run();
}

// The steps once the companion follows (no gathering, no turning this pass).
void followCompanion(CompanionSlot& slot, const PlayerFacts& p, const Vec4& q, float d, int i, const Offset2& place,
                     std::uint64_t now) {
  const FormationSettings& form = pluginSettings().formation;
  bool wasIdle = slot.idleHandled;
  slot.idleHandled = 0;
  // The far record is renewed within 5 m or on a gain of more than 2 m: from 30 m, 28.5 does not
  // count but 27.9 does. Without renewal for 20 s, a slow companion beyond 6 m is teleported.
  if (slot.farBestAt == 0 || d <= 5.0f || d < slot.farBest - 2.0f) {
    slot.farBest = d;
    slot.farBestAt = now;
  }
  // Following the trail can lead away from the player for a while, so recent trail progress also
  // keeps the 20 s from running out.
  if (slot.onTrail && now - slot.trailProgressAt <= 4999) slot.farBestAt = now;
  float ownSpeed = speedOf(slot.id).x;
  if (d > 6.0f && now - slot.farBestAt > 20'000 && ownSpeed < 1.0f && form.catchUpDistance > 0 &&
      usableBinding(Binding::NF9F5FD94)) {
    Vec4 spot;
    if (!trailPointBehind(p.at, &spot)) {
      float h = headingOf(p.id);  // fastSine brings it into -pi..pi
      spot = Vec4{p.at.x + 2.0f * fastSine(h), p.at.y - 2.0f * fastSine(h + kPi / 2.0f), p.at.z, p.at.w};
    }
    clearTasks(slot.id, 0);
    // Noted before the teleport, so that the health guard for moved people covers this person.
    noteMovedPerson(slot.id);
    teleportTo(slot.id, spot);
    // Every approach in progress is dropped here. Otherwise the next pass would go on with a
    // chase, trail walk or repath that began at the old place.
    slot.farBestAt = now;
    slot.farBest = 0;
    slot.onTrail = 0;
    slot.chasing = 0;
    slot.levelApproach = 0;
    slot.repathUntil = 0;
    slot.lastMovedAt = now;
    slot.lastPos[0] = spot.x;
    slot.lastPos[1] = spot.y;
    followInFormation(slot.id, p.id, i);
    hostLog("Corvane: a companion stuck for 20 s was brought onto your path");
    return;
  }
  float mx = q.x - slot.lastPos[0], my = q.y - slot.lastPos[1];
  // lastPos changes only after 0.8 m of flat movement (0.64 is its square), so shuffling on the
  // spot counts as standing still, and only real movement allows a new nudge.
  if (slot.lastMovedAt == 0 || mx * mx + my * my > 0.64f) {
    slot.lastPos[0] = q.x;
    slot.lastPos[1] = q.y;
    slot.lastMovedAt = now;
    slot.nudged = 0;
  }
  if (slot.nearBestAt == 0 || d < 4.0f || d < slot.nearBest - 1.0f) {
    slot.nearBest = d;
    slot.nearBestAt = now;
  }
  // Catches a companion who moves but gets no nearer. Setting lastMovedAt back 2.5 s makes the 2 s
  // stuck tests below pass at once, although the person is not standing still.
  if (d > 5.0f && p.speed < 2.5f && now - slot.nearBestAt > 3000) {
    slot.lastMovedAt = now - 2500;
    slot.nearBestAt = now;
    slot.nearBest = d;
  }
  float far = 12.0f, near = 8.0f;
  bool needsTrail = false;
  // Within 3.5 m the checks are skipped. Beyond that, an interior on either side or a blocked view
  // calls for the trail, and an unusable line-of-sight native counts as blocked.
  if (d > 3.5f) {
    if (Native(kInterior).id(p.id).run().int32() != 0 || Native(kInterior).id(slot.id).run().int32() != 0)
      needsTrail = true;
    else
      needsTrail =
          !usable(kLineOfSight) || !Native(kLineOfSight).id(slot.id).id(p.id).integer(17).integer(0).run().boolean();
  }
  // A chase starts beyond far and lasts until near, so it does not flicker at one limit: at 10 m
  // in the open none starts, but a running one goes on to 8 m. Without a clear view both limits
  // shrink.
  if (needsTrail) {
    far = 4.0f;
    near = 2.5f;
  }
  float walk = d > 15.0f ? 2.0f : 1.4f;
  if (slot.onTrail) return walkTrail(slot, q, d, needsTrail, walk, i);

  // The trail is the step after a nudge that did not help, or the first choice when the view is
  // blocked. If no trail point is found, the approaches below are tried instead.
  bool stalled = d > 4.0f && now - slot.lastMovedAt >= 2001 && slot.nudged;
  if (usable(kWalkTo) && (stalled || (needsTrail && d > 4.0f && d < 60.0f)) && now - slot.trailSince > 6000) {
    if (std::int32_t point = nearestTrailPoint(q); point != 0) return startTrailWalk(slot, point);
  }
  bool goUsable = usable(kGoToPerson);
  // A level approach or a repath in progress keeps the chase out, so that two approaches do not
  // give orders in turn.
  if (!slot.levelApproach && slot.repathUntil == 0 && goUsable && (d > far || (slot.chasing && d > near))) {
    if (!slot.chasing || now - slot.chaseOrderedAt > 5000) {
      slot.chasing = 1;
      slot.chaseOrderedAt = now;
      goToPlayer(slot.id, p.id, d > 25.0f ? 2.0f : walk);
      setKeepTask(slot.id, 1);
    }
    if (d > 4.0f && now - slot.lastMovedAt > 2000 && !slot.nudged && usable(kNudge)) {
      slot.nudged = 1;
      slot.lastMovedAt = now;
      callNativeShape06(kNudge, &slot.id, 0);
      // Set back 3.5 s, so the go order, repeated after 5 s, comes again about 1.5 s after the
      // nudge.
      slot.chaseOrderedAt = now - 3500;
    }
    return;
  }
  // The chase has come near enough, or its native is no longer usable, so the formation order
  // replaces the go order.
  if (slot.chasing) {
    slot.chasing = 0;
    slot.lastMovedAt = now;
    followInFormation(slot.id, p.id, i);
    return;
  }
  float dz = q.z - p.at.z;
  // More than 2.2 m of height between the two suggests another floor or a slope, so the companion
  // is sent to the person and not to a formation place.
  if ((dz > 2.2f || dz < -2.2f) && d > 3.0f && goUsable) {
    if (!slot.levelApproach || now - slot.chaseOrderedAt > 4000) {
      slot.levelApproach = 1;
      slot.chaseOrderedAt = now;
      goToPlayer(slot.id, p.id, walk);
      setKeepTask(slot.id, 1);
    }
    return;
  }
  if (slot.levelApproach) {
    // chaseOrderedAt is renewed about every 4 s while the height still differs, so the 20 s limit
    // only runs out once the levels match or the order can no longer be repeated.
    if (d <= 6.0f || now - slot.chaseOrderedAt >= 20'000) {
      slot.levelApproach = 0;
      slot.lastMovedAt = now;
      followInFormation(slot.id, p.id, i);
    }
    return;
  }
  if (slot.repathUntil != 0) {
    if (d <= 3.5f || now >= slot.repathUntil) {
      slot.repathUntil = 0;
      slot.lastMovedAt = now;
      followInFormation(slot.id, p.id, i);
    }
    return;
  }
  if (d > 4.0f && now - slot.lastMovedAt > 2000) {
    if (!slot.nudged && usable(kNudge)) {
      slot.nudged = 1;
      // Leaves 1.2 s for the nudge to work before the 2 s test passes again and the repath below
      // begins.
      slot.lastMovedAt = now - 800;
      callNativeShape06(kNudge, &slot.id, 0);
      return;
    }
    int attempt = slot.repathCount++;
    // The first three attempts get 5 s each, later ones 9 s. The count starts over once the
    // companion is within 6 m and not stuck.
    slot.repathUntil = now + (attempt < 3 ? 5000 : 9000);
    slot.lastMovedAt = now;
    clearTasks(slot.id, 0);
    if (goUsable) goToPlayer(slot.id, p.id, walk);
    else taskTravelTo(slot.id, p.at, walk, EntityId{}, 0);
    setKeepTask(slot.id, 1);
    return;
  }
  if (d < 6.0f) slot.repathCount = 0;
  bool placeChanged = false;
  bool differs = place.right != slot.ownOffset.right || place.forward != slot.ownOffset.forward;
  // A new place is taken at most every 3 s, since the sorting can swap neighbours from one pass to
  // the next.
  if (!slot.ownOffsetSet || (differs && now - slot.ownOffsetAt >= 3000)) {
    slot.ownOffset = place;
    slot.ownOffsetSet = 1;
    slot.ownOffsetAt = now;
    placeChanged = true;
  }
  int speedClass;
  if (form.pace >= 1 && form.pace <= 3) speedClass = static_cast<int>(form.pace);
  else speedClass = p.speed < 2.2f ? 1 : p.speed < 5.5f ? 2 : 3;
  // Distance can only raise the class, even over a fixed pace: pace 1 at 30 m gives 2. While
  // kGoToPerson is usable, the approaches above return first at such distances.
  if (d > 60.0f) speedClass = 3;
  else if (d > 25.0f && speedClass < 3) speedClass = 2;
  // A fresh order is given only for a reason, because this runs every pass. wasIdle is one, since
  // idling cleared the tasks; without the task state native the order is repeated each time.
  bool again = !usable(kTaskState) || Native(kTaskState).id(slot.id).integer(79).integer(0).run().int32() > 2 ||
               wasIdle || placeChanged || now - slot.followOrderedAt >= 50'000 ||
               slot.followKind != static_cast<std::int32_t>(form.kind) || slot.followSpeedClass != speedClass;
  if (again) followInFormation(slot.id, p.id, i);
}

}  // namespace

void followUpkeep() {
  std::uint64_t now = driverState().frameStart;
  PlayerFacts p{};
  p.id = playerPerson();
  if (p.id.isZero()) return;
  // Recorded before the vehicle check, so the trail also covers the stretch the player rides.
  if (!isDead(p.id)) recordTrailPoint(positionOf(p.id));
  if (isInVehicle(p.id)) {
    rest.stillSince = 0;
    return;
  }
  p.at = positionOf(p.id);
  p.speed = speedOf(p.id).x;
  if (p.speed < 0.5f) {
    if (rest.stillSince == 0) rest.stillSince = now;
  } else {
    rest.stillSince = 0;
  }
  p.restedLong = rest.stillSince != 0 && now - rest.stillSince >= 1200;
  if (Native(kSettleStarts).id(p.id).run().boolean()) rest = RestState{rest.stillSince, now, p.at.x, p.at.y};
  // Renewed while the settling goes on, so the 120 s below count from its last sign and not from
  // its start. Moving over 4 m from the spot (16 is the square) ends it sooner.
  if (rest.settledAt != 0 && Native(kSettleGoesOn).id(p.id).run().boolean()) rest.settledAt = now;
  if (rest.settledAt != 0) {
    float dx = p.at.x - rest.settleX, dy = p.at.y - rest.settleY;
    if (now - rest.settledAt > 120'000 || p.speed > 2.5f || dx * dx + dy * dy > 16.0f) rest.settledAt = 0;
  }
  bool stealth = usable(kStealth) && Native(kStealth).id(p.id).run().boolean();
  p.gather = (rest.settledAt != 0 || stealth) && p.speed < 0.6f;
  float h = headingOf(p.id);  // fastSine brings it into -pi..pi
  p.sine = fastSine(h);
  p.cosine = fastSine(h + kPi / 2.0f);

  Listed list[kCompanionSlots];
  int n = 0;
  for (int s = 0; s < kCompanionSlots; ++s) {
    CompanionSlot& slot = companionSlots()[s];
    // A companion told to wait is left out at once, not from the next two-second pass on.
    if (slot.id.isZero() || !slot.onFootFree || slot.hold) continue;
    if (!entityExists(slot.id) || isDead(slot.id) || isInVehicle(slot.id) || isFighting(slot.id, EntityId{}) ||
        isBusyUntil(slot.id))
      continue;
    Vec4 q = positionOf(slot.id);
    // The offset from the player projected on the player's right: positive is right, negative is
    // left.
    list[n] = Listed{&slot, (q.x - p.at.x) * p.cosine + (q.y - p.at.y) * p.sine, n};
    ++n;
  }
  if (n == 0) return;
  Offset2 places[kCompanionSlots];
  for (int i = 0; i < n; ++i) places[i] = formationOffset(i, n);
  std::uint32_t kind = pluginSettings().formation.kind;
  // These kinds have places on both sides. Sorting people and places alike from left to right
  // keeps paths from crossing: with two in kind 1, the one further left gets -spacing, whatever
  // the slot order.
  if ((kind == 0 || kind == 1 || kind == 3) && n > 1) {
    sortByLateral(list, n);
    sortByRight(places, n);
  }
  for (int k = 0; k < n; ++k) {
    CompanionSlot& slot = *list[k].slot;
    int i = list[k].number;
    Vec4 q = positionOf(slot.id);
    float d = distance(q, p.at);
    bool gathering = p.gather && d <= 25.0f;
    if (gathering) {
      gatherCompanion(slot, p, q, d, i, now);
      continue;
    }
    // Gathering is over for this companion, so the stay task must be cleared before a follow order
    // can take its place.
    if (slot.standing) {
      slot.standing = 0;
      slot.idleHandled = 0;
      slot.lastMovedAt = now;
      clearTasks(slot.id, 0);
      followInFormation(slot.id, p.id, i);
    }
    if (p.restedLong) {
      // Idling begins within 5.5 m but holds up to 7 m, so a companion near the limit does not
      // switch back and forth. Tasks are cleared only on entering.
      if (d <= 5.5f && !slot.idleHandled) {
        slot.idleHandled = 1;
        slot.nextFaceAt = now + 8000;
        clearTasks(slot.id, 0);
        if (usableBinding(Binding::NEEACAC53)) taskTurnToFace(slot.id, p.id, 2000);
        continue;
      }
      if (d <= 7.0f && slot.idleHandled) {
        if (now >= slot.nextFaceAt) {
          slot.nextFaceAt = now + 8000;
          bool speedOff = !usableBinding(Binding::N5ACC207E);
          if (usableBinding(Binding::NEEACAC53) && (speedOff || speedOf(slot.id).x < 0.3f))
            taskTurnToFace(slot.id, p.id, 2000);
        }
        continue;
      }
    }
    // A player who only shifts about slowly does not wake idle companions nearby.
    if (p.speed <= 1.0f && d <= 7.0f && slot.idleHandled) continue;
    followCompanion(slot, p, q, d, i, places[k], now);
  }
}

// Finishes each order by distance: under 6 m one closer go order, guarded by done, and under 2.2 m
// a turn toward the target, after which the slot is freed. Expired or impossible orders are
// dropped without touching the person's tasks.
void moveOrderUpkeep() {
  std::uint64_t now = driverState().frameStart;
  for (int i = 0; i < kMoveOrders; ++i) {
    MoveOrder& order = moveOrders()[i];
    if (order.person.isZero()) continue;
    if (now > order.deadline) {
      order = MoveOrder{};
      continue;
    }
    if (!entityExists(order.person) || !entityExists(order.target) || isDead(order.person) ||
        isInVehicle(order.person)) {
      order = MoveOrder{};
      continue;
    }
    float d = distance(positionOf(order.person), positionOf(order.target));
    if (d >= 2.2f) {
      if (d < 6.0f && !order.done && usableBinding(Binding::N14F2E77D)) {
        order.done = 1;
        taskGoToPerson(order.person, order.target, 2.0f, order.value);
      }
      continue;
    }
    clearTasks(order.person, 0);
    if (usableBinding(Binding::NEEACAC53)) taskTurnToFace(order.person, order.target, 2500);
    order = MoveOrder{};
  }
}

// Companion slots and move orders are not touched here.
void resetCompanionUpkeep() {
  resetPlayerTrail();
  resetFightGuard();
  rest = RestState{};
}

}  // namespace corvane::plugin::game
