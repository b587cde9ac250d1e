// The ACT verbs of companions and of any person's standing with the plug-in: follow, guard, hold, come
// along, detours, busy spells and step-outs, the two fixes of the companion menu, keeping, releasing,
// removing, placing, and sending inside and bringing out. None answers on the pipe but "came_out".
#include <cstring>

#include "plugin/game/act.h"
#include "plugin/game/companions.h"
#include "plugin/game/frame_work.h"
#include "plugin/game/game.h"
#include "plugin/game/packages.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"
#include "plugin/host/settings.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

constexpr std::uint64_t kDriveOff = 0x62cc82ffb7febd6aull;
constexpr std::uint64_t kSeatOccupant = 0x8f49ac9944bf22ddull;
constexpr std::uint64_t kDeleteDeferred = 0x18df83e9a16b15f6ull;
// Here this hash is only tested with usable(); the move itself goes through teleportTo.
constexpr std::uint64_t kPlace = 0xf9f5fd94f97bc258ull;

// Looks up the hash behind a binding row, for natives that have no raw hash constant above.
bool usableBinding(Binding binding) { return usable(bindingRow(binding).hash); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number of the leading decimal digits; false when the text does not begin with one.
bool leadingNumber(const char* text, std::uint64_t* value, const char** after) {
  // On failure neither output is written, so callers keep the defaults they set beforehand and
  // `after` stays null.
  if (!isDigit(text[0])) return false;
  std::uint64_t v = 0;
  const char* p = text;
  // Digits past the limit are skipped but still consumed. The value therefore stays below
  // 1,000,000,000,000 and cannot overflow, and `after` points behind the whole number, at a comma
  // if one follows.
  for (; isDigit(*p); ++p)
    if (v < 100'000'000'000ull) v = v * 10 + static_cast<std::uint64_t>(*p - '0');
  *value = v;
  if (after) *after = p;
  return true;
}

// Pointer difference into the slot table, so the slot must be an element of companionSlots().
int slotNumber(const CompanionSlot* slot) { return static_cast<int>(slot - companionSlots()); }

// The lookup after the claim is dereferenced unchecked and so relies on a successful claim having
// left a slot for this person. Tasks are cleared before the follow order, since clearing
// afterwards would wipe it.
void follow(const ActCommand& c) {
  if (!claimCompanionSlot(c.person, false)) return;
  companionSlotById(c.person)->detourUntil = 0;
  if (!gameGroupOf(c.player).isZero()) leavePlayerGroupUnlessExempt(c.person);
  markKept(c.person);
  clearTasks(c.person, 1);
  followInFormation(c.person, c.player, 0);
  setKeepTask(c.person, 1);
}

void bodyguard(const ActCommand& c) {
  if (!claimCompanionSlot(c.person, true)) return;
  bindCompanion(c.person, c.player);
  // Someone already seated is bound as a guard but keeps the current tasks; clearing them and
  // ordering a walk is for people on foot.
  if (isInVehicle(c.person)) return;
  clearTasks(c.person, 1);
  followInFormation(c.person, c.player, 0);
}

// Undoes the guard state but keeps the slot, so the person remains a companion. The guard flag is
// dropped last and tested first, which makes a second call do nothing.
void unguard(const ActCommand& c) {
  CompanionSlot* slot = companionSlotById(c.person);
  if (!slot || !slot->guard) return;
  auto group = static_cast<std::uint32_t>(world::playerGroupHash());
  if (group == 0) group = static_cast<std::uint32_t>(groupHashOf(c.player));
  if (group != 0) setRelationToGroup(c.person, 1, group);
  setCombatAttribute(c.person, 7, 0);
  setCombatAttribute(c.person, 43, 0);
  setEventsBlocked(c.person, 0);
  // A saved hash of zero means there is nothing to restore, and the present group is left alone.
  if (slot->savedGroup != 0) setGroupHash(c.person, static_cast<std::uint32_t>(slot->savedGroup));
  if (slot->savedDefaultGroup != 0) setDefaultGroupHash(c.person, static_cast<std::uint32_t>(slot->savedDefaultGroup));
  slot->guard = 0;
}

// Follows a third person instead of the player. No slot is claimed, so verbs that need one, such
// as detour or busy, do nothing for somebody who has only been told to tag along.
void tagAlong(const ActCommand& c) {
  if (c.target.isZero() || c.target == c.player || !entityExists(c.target)) return;
  markKept(c.person);
  clearTasks(c.person, 1);
  followInFormation(c.person, c.target, 0);
}

void letGo(const ActCommand& c) {
  // Read before releaseCompanion, because the lookup can't be relied on to find the slot
  // afterwards. The answer decides whether the tasks below are given: they are for people who were
  // not companions.
  bool hadSlot = companionSlotById(c.person) != nullptr;
  releaseCompanion(c.person);
  clearBehaviourPackage(c.person);
  removeFromGameGroup(c.person);
  setKeepTask(c.person, 0);
  if (hadSlot) return;
  clearTasks(c.person, 0);
  if (isInVehicle(c.person) && usable(kDriveOff)) {
    EntityId vehicle = vehicleOf(c.person, 0);
    // Seat -1 is the driver's. Only the driver is told to drive off; a passenger falls through to
    // roaming.
    if (Native(kSeatOccupant).id(vehicle).integer(-1).run().entity() == c.person) {
      taskDriveOff(c.person, vehicle);
      return;
    }
  }
  taskRoam(c.person);
}

void comeAlong(const ActCommand& c) {
  CompanionSlot* slot = companionSlotById(c.person);
  if (!slot) return;
  slot->detourUntil = 0;
  if (!gameGroupOf(c.player).isZero()) leavePlayerGroupUnlessExempt(c.person);
  slot->hold = 0;
  followInFormation(c.person, c.player, 0);
}

// Somebody without a slot just gets the 20 second stand-still task, with no hold flag set to
// outlast it.
void holdHere(const ActCommand& c) {
  if (CompanionSlot* slot = companionSlotById(c.person)) {
    slot->hold = 1;
    slot->holdRetaskAt = 0;
    slot->detourUntil = 0;
  }
  clearTasks(c.person, 0);
  taskStandStill(c.person, 20000);
}

void detour(const ActCommand& c) {
  CompanionSlot* slot = companionSlotById(c.person);
  if (!slot) return;
  if (link::startsWith(c.argument, "end")) {
    // 1 is a nonzero time long past, so a running detour becomes expired, while a slot at 0 stays
    // without one.
    if (slot->detourUntil != 0) slot->detourUntil = 1;
    return;
  }
  // Times under 5 s become the two-minute default, and the cap applies at the end. "900000" is cut
  // to 600000 ms, but "900000 stay" keeps its 900000 because "stay" raises the cap to 1800000.
  std::uint64_t ms = 120'000, cap = 600'000;
  float radius = 90.0f;
  std::uint8_t stay = 0;
  const char* after = nullptr;
  if (leadingNumber(c.argument, &ms, &after)) {
    if (ms < 5000) ms = 120'000;
    if (*after == ',') {
      radius = link::parseFloatArg(after + 1);
      // Written as a negated range test so that a NaN, which fails both comparisons, also falls
      // back to 90.
      if (!(radius >= 10.0f && radius <= 1000.0f)) radius = 90.0f;
    }
  }
  if (std::strstr(c.argument, "stay")) {
    cap = 1'800'000;
    stay = 1;
  }
  slot->detourUntil = nowMs() + (ms < cap ? ms : cap);
  slot->detourRadius = radius;
  slot->detourStay = stay;
  slot->detourSawOnFoot = 0;
  leavePlayerGroup(c.person);
}

void busy(const ActCommand& c) {
  CompanionSlot* slot = companionSlotById(c.person);
  if (!slot) return;
  if (link::startsWith(c.argument, "end")) {
    if (slot->busyUntil != 0) slot->busyUntil = 1;
    return;
  }
  std::uint64_t ms = 120'000;
  float radius = 100.0f;
  const char* after = nullptr;
  // A number that is too small still sets `after`, so its radius counts: "3000,40" gives 120000 ms
  // and a radius of 40. With no leading number `after` stays null and the radius remains 100.
  if (!leadingNumber(c.argument, &ms, &after) || ms < 5000) ms = 120'000;
  if (after && *after == ',') {
    std::uint64_t r = 0;
    if (!leadingNumber(after + 1, &r, nullptr) || r < 10 || r > 5000) r = 100;
    radius = static_cast<float>(r);
  }
  slot->busyUntil = nowMs() + (ms < 1'800'000 ? ms : 1'800'000);
  slot->busyRadius = radius;
  leavePlayerGroup(c.person);
}

void unbusy(const ActCommand& c) {
  if (CompanionSlot* slot = companionSlotById(c.person)) slot->busyUntil = nowMs();
}

// Times under 10 s or missing become five minutes, and the cap is ten: "5000" gives 300000 ms,
// "900000" gives 600000. A person without a slot simply leaves the vehicle, with no step-out
// recorded.
void stepOut(const ActCommand& c) {
  std::uint64_t ms = 0;
  if (!leadingNumber(c.argument, &ms, nullptr) || ms < 10'000) ms = 300'000;
  if (CompanionSlot* slot = companionSlotById(c.person)) {
    std::uint64_t now = nowMs();
    slot->stepOutUntil = now + (ms < 600'000 ? ms : 600'000);
    slot->holdRetaskAt = now + 4000;
    leavePlayerGroup(c.person);
  }
  taskLeaveVehicle(c.person);
}

// Both menu fixes share the reset of the slot's timers and movement record. The combat fix returns
// early once a fight is started; otherwise it runs on into the follow fix, which also ends a hold.
void compFix(const ActCommand& c) {
  CompanionSlot* slot = companionSlotById(c.person);
  if (!slot || !entityExists(c.person) || isDead(c.person)) return;
  bool inVeh = isInVehicle(c.person);
  std::uint64_t now = nowMs();
  slot->eventBlockUntil = slot->nextTargetCheckAt = slot->busyUntil = slot->detourUntil = 0;
  slot->stepOutUntil = slot->nextRecoveryAt = slot->repathUntil = 0;
  slot->repathCount = 0;
  slot->levelApproach = slot->chasing = 0;
  slot->nearBest = 0;
  Vec4 at = positionOf(c.person);
  slot->lastPos[0] = at.x;
  slot->lastPos[1] = at.y;
  slot->lastMovedAt = now;
  // Tasks are cleared before any new fight or follow order, and not at all for somebody in a
  // vehicle, who gets neither order.
  if (!inVeh) clearTasks(c.person, 0);
  // Guards are left out, so this step doesn't lift an event block from them.
  if (!slot->guard && usableBinding(Binding::N9268240B)) setEventsBlocked(c.person, 0);
  if (link::startsWith(c.argument, "combat")) {
    setCombatAttribute(c.person, 7, 1);
    setCombatAttribute(c.person, 43, 1);
    setCombatAttribute(c.person, 23, 1);
    setCombatAttribute(c.person, 8, 0);
    if (!inVeh) {
      EntityId attacker = pickCompanionFightTarget(c.player, positionOf(c.player), at);
      if (!attacker.isZero() && pluginSettings().formation.companionsFight) {
        slot->nextTargetCheckAt = now + 6000;
        slot->combatTarget = attacker;
        slot->combatTargetAt = now;
        taskFight(c.person, attacker, 16);
        setKeepTask(c.person, 1);
        hostLog("Corvane: Fix Combat: a companion takes on who's fighting you");
        return;
      }
    }
    hostLog("Corvane: Fix Combat: nobody is fighting you; the companion comes back to you");
  }
  slot->hold = 0;
  slot->inGroup = 0;
  slot->groupChangedAt = 0;
  slot->followSpeedClass = -1;
  if (slot->guard) bindCompanion(c.person, c.player);
  else if (!gameGroupOf(c.player).isZero()) leavePlayerGroupUnlessExempt(c.person);
  if (!inVeh) followInFormation(c.person, c.player, slotNumber(slot));
  hostLog("Corvane: Fix Follow: a companion's follow was restarted");
}

}  // namespace

// The spot a companion is brought to without a free seat or a trail point: behind the player, the even
// slots to the right and the odd ones to the left.
Vec4 bringSpot(const Vec4& player, float heading, bool inVehicle, int slot) {
  // Distance behind the player in metres, with 0.8 m to the side. On foot at heading 0, slot 0
  // lands at about x + 0.8, y - 2 and slot 1 at about x - 0.8, y - 2.
  float d = inVehicle ? 4.0f : 2.0f;
  float s = slot % 2 == 0 ? -1.0f : 1.0f;
  // The cosine is the sine a quarter turn further on, so the heading must be in radians.
  float sine = fastSine(heading), cosine = fastSine(heading + 1.5707963f);
  return Vec4{player.x + d * sine - s * 0.8f * cosine, player.y - d * cosine - s * 0.8f * sine, player.z, player.w};
}

namespace {

void compBring(const ActCommand& c) {
  CompanionSlot* slot = companionSlotById(c.person);
  if (!slot || !entityExists(c.person) || isDead(c.person) || isDead(c.player)) return;
  int number = slotNumber(slot);
  Vec4 pp = positionOf(c.player);
  EntityId pv = isInVehicle(c.player) ? vehicleOf(c.player, 0) : EntityId{};
  int seat = -1;
  if (!pv.isZero()) {
    // Already in the player's vehicle: leave before the tasks are cleared, so the companion's seat
    // and tasks stay untouched.
    if (isInVehicle(c.person) && vehicleOf(c.person, 0) == pv) return;
    // The rank is derived from the slot number, and nthFreeSeat turns it into a seat; a negative
    // result leads to the placing branch below.
    seat = nthFreeSeat(pv, companionSeatRank(pv, number));
  }
  clearTasks(c.person, 0);
  noteMovedPerson(c.person);
  if (seat >= 0) {
    if (seatWarpUsable()) {
      seatWarp(c.person, pv, seat);
      joinPlayerGroup(c.person);
    }
  } else if (usable(kPlace)) {
    Vec4 spot;
    // The trail is tried only while the player is on foot; `spot` has no value until one of the
    // two sources fills it.
    if (!(pv.isZero() && trailPointBehind(pp, &spot))) spot = bringSpot(pp, headingOf(c.player), !pv.isZero(), number);
    teleportTo(c.person, spot);
    // The movement record restarts at the new spot, so the jump isn't measured against the old
    // position.
    slot->lastPos[0] = spot.x;
    slot->lastPos[1] = spot.y;
    slot->lastMovedAt = nowMs();
    slot->chasing = 0;
    slot->nearBest = 0;
    slot->repathUntil = 0;
    slot->levelApproach = 0;
    if (pv.isZero()) followInFormation(c.person, c.player, number);
  }
  slot->hold = 0;
  hostLog("Corvane: Teleport All: a companion was brought to you");
}

void keep(const ActCommand& c) {
  rememberSpawnedPerson(c.person);
  markKept(c.person);
}

void release(const ActCommand& c) {
  // Companions are refused here; letGo is the verb that releases them.
  if (companionSlotById(c.person)) return;
  giveBackToGame(c.person);
}

void despawn(const ActCommand& c) {
  if (c.person == c.player || isPerson(c.person) == 0) return;
  // The group and slot are cleared before the deletion, so the table doesn't go on naming a
  // removed person. This also happens when the native is unavailable and the person is given back
  // instead.
  if (CompanionSlot* slot = companionSlotById(c.person)) {
    removeFromGameGroup(c.person);
    resetCompanionSlot(*slot);
  }
  if (!usable(kDeleteDeferred)) {
    giveBackToGame(c.person);
    hostLog("Corvane: despawn: DELETE_ENTITY_DEFERRED isn't available; the ped is left to the game");
    return;
  }
  clearTasks(c.person, 0);
  markKept(c.person);
  Native(kDeleteDeferred).id(c.person).run();
  hostLog("Corvane: a ped was removed (despawn)");
}

void place(const ActCommand& c) {
  link::Vector4 v = link::parseFloatList(c.argument);
  noteMovedPerson(c.person);
  // Only the move depends on the native; presence, settling and the four-second placement hold
  // follow either way.
  if (usable(kPlace)) teleportTo(c.person, Vec4{v.x, v.y, v.z, 0.0f});
  setPresence(c.person, 1);
  settlePerson(c.person);
  holdPlacement(c.person, nowMs() + 4000);
}

void goInside(const ActCommand& c) {
  std::uint64_t ms = 0;
  // A missing or zero time means one minute; no upper limit is applied here.
  if (!leadingNumber(c.argument, &ms, nullptr) || ms == 0) ms = 60'000;
  goInsidePerson(c.person, ms);
}

void comeOut(const ActCommand& c) {
  // There is no early exit, so every entry that names the person is brought out.
  for (int i = 0; i < kInsideEntries; ++i)
    if (insideEntries()[i].person == c.person) bringOutPerson(insideEntries()[i]);
}

}  // namespace

void registerCompanionVerbs() {
  // A handler is reachable only through its row here. StopFollowing and Dismiss share letGo, so
  // changing it changes both.
  const struct {
    ActVerb verb;
    ActHandler handler;
  } verbs[] = {
      {ActVerb::Follow, follow},       {ActVerb::Bodyguard, bodyguard}, {ActVerb::Unguard, unguard},
      {ActVerb::TagAlong, tagAlong},   {ActVerb::StopFollowing, letGo}, {ActVerb::Dismiss, letGo},
      {ActVerb::ComeAlong, comeAlong}, {ActVerb::HoldHere, holdHere},   {ActVerb::Detour, detour},
      {ActVerb::Busy, busy},           {ActVerb::Unbusy, unbusy},       {ActVerb::StepOut, stepOut},
      {ActVerb::CompFix, compFix},     {ActVerb::CompBring, compBring}, {ActVerb::Keep, keep},
      {ActVerb::Release, release},     {ActVerb::Despawn, despawn},     {ActVerb::Place, place},
      {ActVerb::GoInside, goInside},   {ActVerb::ComeOut, comeOut},
  };
  for (const auto& v : verbs) registerActVerb(v.verb, v.handler);
}

}  // namespace corvane::plugin::game
