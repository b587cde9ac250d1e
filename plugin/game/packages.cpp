// Behaviour packages: PKG puts a person into talk, hold or follow toward a target and turns it once;
// the upkeep keeps each package going (section 23c of the frame); clear takes the person out and lets it
// walk on when it was walking. A companion's following stays with the companion upkeep.
#include <cmath>

#include "plugin/game/packages.h"
#include "plugin/game/records.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/frame.h"
#include "plugin/host/host.h"

namespace corvane::plugin::game {
namespace {

// A package lives in one slot of a shared table, where a zero person marks a free slot. Starting
// fills a slot, the upkeep visits each occupied one, and clearing or the person's death or
// disappearance empties it. turnDeadline paces the work: a visit before that time does nothing,
// and a visit that acts moves it on. busy and turning note that the person had something else to
// do, which limits the tasks given and decides whether clearing may send the person roaming.
constexpr std::uint64_t kApproachFar = 0x42df04cf8f2d2b40ull;
constexpr std::uint64_t kEndLook = 0x4e646976f07fb0e2ull;
constexpr std::uint64_t kStartTalkMs = 6000;
constexpr std::uint64_t kFirstTurnMs = 2500;
constexpr std::uint64_t kReturnMs = 1500;
constexpr std::uint64_t kBusyReturnMs = 3000;
constexpr std::uint64_t kFaceReturnMs = 2500;

bool usableBinding(Binding binding) { return usable(bindingRow(binding).hash); }

// Only the start of the word is compared; 0 makes startBehaviourPackage drop the request.
char kindLetter(const char* word) {
  if (link::startsWith(word, "talk")) return 't';
  if (link::startsWith(word, "hold")) return 'h';
  if (link::startsWith(word, "follow")) return 'f';
  return 0;
}

// A companion in a talk package: it looks at its partner and, standing close, turns to it.
void tendCompanionTalk(PackageSlot& p, std::uint64_t now) {
  if (now < p.turnDeadline || p.target.isZero() || !entityExists(p.target)) return;
  p.turnDeadline = now + kReturnMs;
  float d = distance(positionOf(p.person), positionOf(p.target));
  if (d >= 25.0f) return;
  lookAtPerson(p.person, p.target);
  // Somebody walking at 0.3 or faster, or sitting in a vehicle, only gets the look.
  if (d < 8.0f && speedOf(p.person).x < 0.3f && !isInVehicle(p.person) && usableBinding(Binding::NEEACAC53))
    taskTurnToFace(p.person, p.target, 1500);
}

void tendPackage(PackageSlot& p, const EntityId& player, std::uint64_t now) {
  // The vehicle case leaves the deadline alone, so a person who gets out after it has passed is
  // tended on the next frame.
  if (now < p.turnDeadline || isInVehicle(p.person)) return;
  // The player stands in for this visit only; the slot keeps its own target.
  EntityId target = !p.target.isZero() && entityExists(p.target) ? p.target : player;
  float d = distance(positionOf(p.person), positionOf(target));
  p.turnDeadline = now + kReturnMs;
  // Nothing in the upkeep takes busy back to 0; a new start does so for a standing person.
  if (!p.busy && !isIdleOnFoot(p.person)) {
    p.busy = 1;
    p.turning = 1;
  }
  switch (p.kind) {
    case 'f': {
      // At 8 without run the speed is 1 and the far approach is used; at 15 the speed is 2.
      // Without the far native the plain walk covers every distance from 2.5 up.
      float speed = d > 12.0f || p.run ? 2.0f : 1.0f;
      if (d < 2.5f) {
        // Slightly longer than the 1500 ms to the next visit, so standing still is renewed before
        // it runs out.
        taskStandStill(p.person, 1600);
        if (usableBinding(Binding::NEEACAC53)) taskTurnToFace(p.person, target, 1500);
      } else if (d <= 6.0f || !usable(kApproachFar)) {
        if (usableBinding(Binding::N14F2E77D)) taskGoToPerson(p.person, target, 2.5f, speed);
      } else {
        Native(kApproachFar).id(p.person).id(target).real(speed).integer(0).run();
      }
      break;
    }
    case 't':
      if (d < 25.0f) lookAtPerson(p.person, target);
      if (p.busy) {
        p.turnDeadline = now + kBusyReturnMs;
      } else if (d <= 10.0f) {
        if (usableBinding(Binding::NEEACAC53)) taskTurnToFace(p.person, target, 2000);
        p.turnDeadline = now + kFaceReturnMs;
      } else if (d < 25.0f && now < p.startDeadline) {
        if (usableBinding(Binding::N14F2E77D)) taskGoToPerson(p.person, target, 2.0f, p.run ? 2.0f : 1.0f);
      }
      break;
    case 'h':
      if (d < 25.0f) lookAtPerson(p.person, target);
      if (p.busy) p.turnDeadline = now + kBusyReturnMs;
      else taskStandStill(p.person, 2500);
      break;
    default: break;
  }
}

}  // namespace

void startBehaviourPackage(const EntityId& person, const char* kind, const EntityId& target, bool run) {
  char letter = kindLetter(kind);
  // entityAliveById is the test for protected people, the same call that isProtectedCached
  // returns.
  if (letter == 0 || person.isZero() || !entityExists(person) || isDead(person) || entityAliveById(person)) return;
  PackageSlot* record = packageSlotByPerson(person);
  bool fresh = false;
  if (!record) {
    for (int i = 0; i < kPackageSlots && !record; ++i)
      if (packageSlots()[i].person.isZero()) record = &packageSlots()[i];
    if (!record) return;  // a full table drops the start
    fresh = true;
  }
  record->person = person;
  record->target = target;
  record->kind = letter;
  record->run = run ? 1 : 0;
  // Zero lies before any frame time, so the upkeep acts at its next pass unless the first turn
  // below sets a later time.
  record->turnDeadline = 0;
  if (fresh) {
    std::uint64_t now = nowMs();
    record->startDeadline = now + kStartTalkMs;
    // Sampled before this function gives any task, so it shows what the person was doing on its
    // own.
    record->busy = isIdleOnFoot(person) ? 0 : 1;
    record->turning = record->busy;
    record->wasMoving = speedOf(person).x > 0.4f ? 1 : 0;
    if (!record->busy && !companionSlotById(person)) {
      EntityId look = target.isZero() ? playerPerson() : target;
      lookAtPerson(person, look);
      if (usableBinding(Binding::NEEACAC53)) taskTurnToFace(person, look, 2500);
      record->turnDeadline = now + kFirstTurnMs;
    }
  }
  // Also reached by a second start: a standing person counts as free even if it was noted as busy.
  if (isStandingPerson(person)) {
    record->turning = 0;
    record->busy = 0;
  }
}

void clearBehaviourPackage(const EntityId& person) {
  PackageSlot* record = packageSlotByPerson(person);
  if (!record) return;
  bool exists = entityExists(person);
  if (lookAtNative() != 0 && usable(kEndLook) && exists) Native(kEndLook).id(person).run();
  // With turning set the person had its own occupation, and clearing its tasks would cut that off.
  // Fighters, companions and people busy for a time are left alone too.
  if (exists && !isDead(person) && !companionSlotById(person) && !isFighting(person, EntityId{}) && !record->turning &&
      !isBusyUntil(person)) {
    if (!isInVehicle(person) && record->wasMoving) {
      clearTasks(person, 0);
      taskRoam(person);
    }
  }
  *record = PackageSlot{};
}

void tendBehaviourPackages() {
  const EntityId player = playerPerson();
  // One time serves all slots; the deadlines set from nowMs at a start are compared with it.
  const std::uint64_t now = driverState().frameStart;
  for (int i = 0; i < kPackageSlots; ++i) {
    PackageSlot& p = packageSlots()[i];
    if (p.person.isZero()) continue;
    if (!entityExists(p.person) || isDead(p.person)) {
      p = PackageSlot{};
      continue;
    }
    // The slot is kept, so the package goes on after the fight.
    if (isFighting(p.person, EntityId{})) continue;
    if (isBusyUntil(p.person)) {
      // Only the look is renewed here, and a zero target does not fall back to the player.
      if (!p.target.isZero() && entityExists(p.target) && now >= p.turnDeadline) {
        p.turnDeadline = now + kReturnMs;
        lookAtPerson(p.person, p.target);
      }
      continue;
    }
    // A companion on hold passes through to tendPackage like anyone else.
    if (companionSlotById(p.person) && p.kind != 'h') {
      if (p.kind == 't') tendCompanionTalk(p, now);
      continue;  // a following companion is the companion upkeep's
    }
    tendPackage(p, player, now);
  }
}

}  // namespace corvane::plugin::game
