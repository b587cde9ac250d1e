// The player's trail: the ring of the last 48 places the player passed, and companions walking it point
// by point when they cannot walk straight at the player (indoors, out of sight, up and down ladders).
#include "plugin/game/companions.h"

#include "plugin/game/game.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/frame.h"
#include "plugin/host/host.h"
#include "plugin/host/native_shapes.h"
#include "plugin/host/settings.h"

namespace corvane::plugin::game {
namespace {

// Records where the player walked as numbered points in a ring and leads companions along them one
// point at a time. recordTrailPoint adds points, startTrailWalk puts a companion on one, and
// walkTrail, called repeatedly, moves it on, skips a blocked point or ends the walk. Numbers only
// grow, so a companion holds a number rather than an index, and inRing tells whether that point
// has been overwritten. Walk timing uses the frame's start time.
constexpr std::uint64_t kWalkTo = 0xe2890029cd45bc3aull;
// Larger than any squared distance expected, so the first measurement towards a new point counts
// as progress.
constexpr float kNoBest = 1e9f;
constexpr std::uint64_t kTrailLongestMs = 45'000;
constexpr std::uint64_t kReorderMs = 3'000;
constexpr std::uint64_t kNoProgressMs = 4'001;

PlayerTrail trail;

float absolute(float v) { return v < 0 ? -v : v; }

bool inRing(std::int32_t number) {
  // With counter 100 and 48 points held, numbers 53 to 100 are present; 52 fails because 100 - 52
  // is not below 48.
  return number > 0 && trail.counter - number < trail.count && number <= trail.counter;
}

const TrailPoint& at(std::int32_t number) {
  // Valid only for a number that passed inRing. With write 5 and counter 100, point 100 is at
  // index 4 and point 53 at index 5, the next to be overwritten. Adding the ring size keeps the
  // dividend from going negative.
  return trail.points[(trail.write + number - trail.counter + kTrailPoints - 1) % kTrailPoints];
}

void walkToPoint(const EntityId& person, const TrailPoint& p, float speed) {
  Vec4 spot{p.x, p.y, p.z, 0.0f};
  callNativeShape22(kWalkTo, &person, &spot, speed);
}

void leaveTrail(CompanionSlot& slot, float d, int place) {
  std::uint64_t now = driverState().frameStart;
  slot.onTrail = 0;
  // The movement and nearness measures restart now, so time spent on the trail does not count
  // against the companion in formation.
  slot.lastMovedAt = now;
  slot.nearBestAt = now;
  slot.nearBest = d;
  followInFormation(slot.id, playerPerson(), place);
}

}  // namespace

const PlayerTrail& playerTrail() { return trail; }

void recordTrailPoint(const Vec4& p) {
  if (trail.count > 0) {
    const TrailPoint& newest = trail.points[(trail.write + kTrailPoints - 1) % kTrailPoints];
    // A point is added only after 2 units on the flat or 1.5 in height; 4.0 is the squared
    // distance.
    if (absolute(newest.z - p.z) < 1.5f && squaredFlat(newest.x, newest.y, p.x, p.y) < 4.0f) return;
  }
  // Raised before use, so the first point is number 1 and 0 can mean "no point".
  ++trail.counter;
  trail.points[trail.write] = TrailPoint{p.x, p.y, p.z, trail.counter};
  trail.write = (trail.write + 1) % kTrailPoints;
  if (trail.count < kTrailPoints) ++trail.count;
}

std::int32_t nearestTrailPoint(const Vec4& position) {
  std::int32_t best = 0;
  // The square of 14. Since the comparison is strict, a point exactly 14 away is not chosen, and
  // the best != 0 test keeps the tie rule from letting it in. Among equals the newer point wins.
  float bestDistance = 196.0f;
  for (int i = 0; i < trail.count; ++i) {
    const TrailPoint& p = trail.points[i];
    if (absolute(p.z - position.z) > 3.0f) continue;
    float d = squaredFlat(p.x, p.y, position.x, position.y);
    if (d < bestDistance || (d == bestDistance && best != 0 && p.number > best)) {
      bestDistance = d;
      best = p.number;
    }
  }
  return best;
}

bool trailPointBehind(const Vec4& player, Vec4* spot) {
  for (int k = 0; k < trail.count; ++k) {
    const TrailPoint& p = trail.points[(trail.write + kTrailPoints - 1 - k) % kTrailPoints];
    float d = squaredFlat(p.x, p.y, player.x, player.y);
    // Goes back from the newest point and takes the first at least 14 away. Points at 5, 12 and 20
    // give the one at 20; 10 followed by 50 gives false, with spot left untouched.
    if (d > 45.0f * 45.0f) return false;
    if (d >= 14.0f * 14.0f) {
      *spot = Vec4{p.x, p.y, p.z, player.w};
      return true;
    }
  }
  return false;
}

const TrailPoint* trailPointNumbered(std::int32_t number) { return inRing(number) ? &at(number) : nullptr; }

void startTrailWalk(CompanionSlot& slot, std::int32_t point) {
  std::uint64_t now = driverState().frameStart;
  slot.onTrail = 1;
  slot.trailPoint = point;
  // No point has number 0, so the first walkTrail step is certain to give an order.
  slot.trailOrderedPoint = 0;
  slot.trailSince = now;
  slot.trailProgressAt = now;
  slot.trailBest = kNoBest;
  slot.trailSkips = 0;
  slot.chasing = 0;
  slot.levelApproach = 0;
  slot.repathUntil = 0;
  clearTasks(slot.id, 0);
}

void walkTrail(CompanionSlot& slot, const Vec4& q, float d, bool needsTrail, float speed, int place) {
  std::uint64_t now = driverState().frameStart;
  if (d < 3.5f && !needsTrail) return leaveTrail(slot, d, place);
  bool tooLong = now - slot.trailSince > kTrailLongestMs;
  if (tooLong || trail.count == 0 || slot.trailPoint == 0 || !inRing(slot.trailPoint)) {
    if (trail.count == 0 || tooLong) return leaveTrail(slot, d, place);
    // The point was overwritten while the companion lagged behind; it rejoins at the nearest one
    // instead of giving up.
    std::int32_t nearest = nearestTrailPoint(q);
    if (nearest == 0) return leaveTrail(slot, d, place);
    slot.trailPoint = nearest;
  }
  std::int32_t next = slot.trailPoint + 1;
  // No later point exists, so the companion has caught up with the trail's end.
  if (!inRing(next)) return leaveTrail(slot, d, place);
  const TrailPoint c = at(slot.trailPoint);
  const TrailPoint e = at(next);
  float toNext = squaredFlat(q.x, q.y, e.x, e.y);
  // Reached within 1.6 units flat and 1.8 in height. The order to the following point comes with
  // the next call.
  if (toNext < 2.56f && absolute(q.z - e.z) <= 1.8f) {
    slot.trailPoint = next;
    slot.trailProgressAt = now;
    slot.trailBest = kNoBest;
    slot.trailSkips = 0;
    return;
  }
  // Squared distance must fall by more than 0.5. From a best of 16, 15.6 is ignored, but the best
  // stays 16, so slow gains still add up to progress at 15.4.
  if (toNext < slot.trailBest - 0.5f) {
    slot.trailBest = toNext;
    slot.trailProgressAt = now;
  }
  auto reorder = [&] { return slot.trailPoint != slot.trailOrderedPoint || now - slot.trailOrderedAt > kReorderMs; };
  if (absolute(e.z - c.z) > 1.8f && squaredFlat(c.x, c.y, e.x, e.y) < 9.0f) {  // a ladder
    if (squaredFlat(q.x, q.y, c.x, c.y) < 6.25f) {
      // The 3 s limit is shorter than the no-progress time below, so the lift happens before the
      // point would be skipped. A catch-up distance of 0 turns it off.
      if (now - slot.trailProgressAt > kReorderMs && pluginSettings().formation.catchUpDistance > 0 &&
          usable(bindingRow(Binding::NF9F5FD94).hash)) {
        clearTasks(slot.id, 0);
        noteMovedPerson(slot.id);
        teleportTo(slot.id, Vec4{e.x, e.y, e.z, 0.0f});
        slot.trailPoint = next;
        slot.trailProgressAt = now;
        slot.trailBest = kNoBest;
        // The stored position must match the jump. With progress set to now, the code below then
        // gives the ordinary order to walk on.
        slot.lastPos[0] = e.x;
        slot.lastPos[1] = e.y;
        slot.lastMovedAt = now;
        hostLog("Corvane: a companion followed you up/down a ladder");
      }
    } else if (reorder()) {
      slot.trailOrderedPoint = slot.trailPoint;
      slot.trailOrderedAt = now;
      walkToPoint(slot.id, c, speed);
    }
    // On to the ordinary steps: at the foot of a ladder it cannot be moved up, the no-progress rule
    // skips or leaves. The order to the foot just given stands: the question is asked again.
  }
  if (now - slot.trailProgressAt < kNoProgressMs) {
    if (reorder()) {
      slot.trailOrderedPoint = slot.trailPoint;
      slot.trailOrderedAt = now;
      walkToPoint(slot.id, e, speed);
      setKeepTask(slot.id, 1);
    }
    return;
  }
  slot.trailProgressAt = now;
  slot.trailBest = kNoBest;
  // Three blocked points in a row are skipped; the fourth stall ends the walk. Reaching a point at
  // walking pace resets the count.
  if (slot.trailSkips++ < 3) {
    slot.trailPoint = next;
    return;
  }
  slot.onTrail = 0;
  slot.repathUntil = 0;
  slot.chasing = 0;
  // Dated 2.5 s back, so the companion already counts as having stood still that long. Unlike
  // leaveTrail, no formation order is given.
  slot.lastMovedAt = now - 2500;
}

void resetPlayerTrail() { trail = PlayerTrail{}; }

}  // namespace corvane::plugin::game
