// The ACT verbs of stance, movement and fights: stop, stand, wait, face, calm down, walk or run, tail,
// sit, use an activity point, play an activity, attack, brawl, fight beside the player, a fighting
// style, flee, cower and hands up. None answers on the pipe.
#include <cmath>
#include <cstring>

#include "plugin/game/act.h"
#include "plugin/game/records.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"

namespace corvane::plugin::game {
namespace {

// Carries out the orders that make one person stop, move, sit, fight or give in, each handler
// turning an ActCommand into task calls for c.person. c.other is the person an order is about,
// c.target an optional victim, and c.argument holds free text such as coordinates or a word.
// Natives that may be switched off are tested before use, and the step is then skipped or another
// way taken. Where a handler clears tasks, it does so before giving the new one, and setKeepTask
// comes last. registerStanceVerbs ties the handlers to their verbs and must run before these verbs
// can be dispatched.
constexpr std::uint64_t kApproachFar = 0x42df04cf8f2d2b40ull;
constexpr std::uint64_t kWalkTo = 0xe2890029cd45bc3aull;
constexpr float kNearApproach = 6.0f;
constexpr std::uint32_t kUnarmed = 0xa2719263u;  // the name hash of weapon_unarmed

bool usableBinding(Binding binding) { return usable(bindingRow(binding).hash); }

void faceIfUsable(const ActCommand& c, std::int32_t ms) {
  if (usableBinding(Binding::NEEACAC53)) taskTurnToFace(c.person, c.other, ms);
}

void stopTasks(const ActCommand& c) { clearTasks(c.person, 0); }
void standStill(const ActCommand& c) { taskStandStill(c.person, 15000); }
void roam(const ActCommand& c) { taskRoam(c.person); }

void unblock(const ActCommand& c) {
  // A companion keeps its event setting; for anyone else this undoes the blocking that calmDown,
  // attack and brawl switch on.
  if (companionSlotById(c.person)) return;
  if (usableBinding(Binding::N9268240B)) setEventsBlocked(c.person, 0);
}

void knockOffProp(const ActCommand& c) {
  if (usableBinding(Binding::NC99EA0B7)) knockPropOff(c.person);
}

void standFace(const ActCommand& c) {
  clearTasks(c.person, 0);
  // Being on the standing list is what later lets face turn this person even when the idle test
  // fails.
  noteStandingPerson(c.person);
  faceIfUsable(c, 3000);
}

void face(const ActCommand& c) {
  // The look is asked for before the tests below, so a person whose body may not turn can still
  // turn the head.
  lookAtPerson(c.person, c.other);
  if (!companionSlotById(c.person)) {
    bool fighting = isFighting(c.person, EntityId{});
    // One of the three is enough: fighting, on the standing list, or idle on foot. Anyone else
    // keeps the current task, while a companion skips the test.
    if (!fighting && !isStandingPerson(c.person) && !isIdleOnFoot(c.person)) return;
  }
  faceIfUsable(c, 3000);
}

void calmDown(const ActCommand& c) {
  clearTasks(c.person, 0);
  if (usableBinding(Binding::N9268240B)) setEventsBlocked(c.person, 1);
  faceIfUsable(c, 4000);
}

void approach(const ActCommand& c) {
  float speed = link::startsWith(c.argument, "run") ? 2.0f : 1.0f;
  float d = distance(positionOf(c.other), positionOf(c.person));
  // Beyond 6 units the far native is preferred. At 10 units with that native off, the order falls
  // through to taskGoToPerson, which also serves every shorter distance.
  if (d > kNearApproach && usable(kApproachFar)) {
    Native(kApproachFar).id(c.person).id(c.other).real(speed).integer(0).run();
  } else if (usableBinding(Binding::N14F2E77D)) {
    taskGoToPerson(c.person, c.other, 2.0f, speed);
  }
  // Noted whichever branch ran, so the order sits in the move table with its deadline even if
  // neither native was usable.
  noteMoveOrder(c.person, c.other, speed);
}

void goTo(const ActCommand& c) {
  Vec4 destination = pointOf(c.argument);
  // The argument starts with the coordinates, so "run" is searched for anywhere in it; approach
  // can test the start instead.
  float speed = std::strstr(c.argument, "run") ? 2.0f : 1.2f;
  // Only a person on foot gets the walk native. Someone in a vehicle, or anyone while it is off,
  // gets the travel task with no vehicle given.
  if (!isInVehicle(c.person) && usable(kWalkTo)) {
    Native(kWalkTo).id(c.person).pair(&destination).real(speed).run();
    setKeepTask(c.person, 1);
    return;
  }
  if (!usableBinding(Binding::N8705C177)) return;
  taskTravelTo(c.person, destination, speed, EntityId{}, 0);
  setKeepTask(c.person, 1);
}

void tail(const ActCommand& c) {
  // Nobody can tail themselves, and a vanished target must not cost the person the current task,
  // so this precedes clearTasks.
  if (c.other == c.person || !entityExists(c.other)) return;
  markKept(c.person);
  clearTasks(c.person, 0);
  taskFollowAtOffset(c.person, c.other, Vec4{1.1f, -0.8f, 0.0f, 0.0f}, 1.6f);
  setKeepTask(c.person, 1);
}

void sit(const ActCommand& c) {
  if (usableBinding(Binding::N9991D4F1)) taskUseNearestActivityPoint(c.person, positionOf(c.person), 8.0f);
}

void seatNear(const ActCommand& c) {
  if (!usableBinding(Binding::N9991D4F1)) return;
  taskUseNearestActivityPoint(c.person, positionOf(c.person), 30.0f);
  setKeepTask(c.person, 1);
}

void useNear(const ActCommand& c) {
  if (usableBinding(Binding::N9991D4F1)) {
    taskUseNearestActivityPoint(c.person, pointOf(c.argument), 6.0f);
    setKeepTask(c.person, 1);
  }
  const char* comma = c.argument;
  // Steps past three commas to reach the optional time. "1,2,3,5000" leaves comma at "5000";
  // "1,2,3" finds no third comma, gives null, and no busy mark is set.
  for (int i = 0; i < 3 && comma; ++i) {
    comma = std::strchr(comma, ',');
    if (comma) ++comma;
  }
  if (!comma) return;
  std::int64_t ms = link::parseIntArg(comma);
  if (ms > 0) markBusyFor(c.person, static_cast<std::uint64_t>(ms));
}

void scenario(const ActCommand& c) {
  // The number ends at the ':': read whole, a hexadecimal hash would take the time's digits as its own.
  const char* colon = std::strchr(c.argument, ':');
  char number[24] = {};
  std::size_t length = colon ? static_cast<std::size_t>(colon - c.argument) : std::strlen(c.argument);
  // At most 23 characters are copied, so the zeroed last byte always ends the string.
  std::memcpy(number, c.argument, length < sizeof number - 1 ? length : sizeof number - 1);
  auto activity = static_cast<std::uint32_t>(link::parseIntArg(number));
  std::int64_t ms = colon ? link::parseIntArg(colon + 1) : 10000;
  if (activity == 0) return;
  taskPlayActivity(c.person, activity, static_cast<std::int32_t>(ms));
  // The busy mark lasts at least 3000 ms even if the activity is shorter: "123:2000" plays for
  // 2000 but marks 3000. Without a colon both are 10000.
  markBusyFor(c.person, static_cast<std::uint64_t>(ms < 3000 ? 3000 : ms));
}

// The other party fights back: not the player, not protected, not one the plug-in made or keeps.
bool fightsBack(const ActCommand& c) {
  const EntityId& t = c.other;
  // Despite its name, entityAliveById is the protected test, so its negation keeps story
  // characters out of the fight.
  return !t.isZero() && !(t == c.player) && entityExists(t) && !entityAliveById(t) && !isSpawnedPerson(t);
}

void attack(const ActCommand& c) {
  // This comes before any change, so a refused companion keeps its tasks and attributes.
  if (refuseCompanionFight(c.person, c.other)) return;
  if (usableBinding(Binding::N9268240B)) setEventsBlocked(c.person, 1);
  setCombatAttribute(c.person, 23, 1);
  // combatStyle writes attribute 7 as well, so an attack order replaces what a style set there.
  setCombatAttribute(c.person, 7, 1);
  clearTasks(c.person, 1);
  taskFight(c.person, c.other, 0);
  setKeepTask(c.person, 1);
  // The attacker is already fighting here; this only decides whether the other person is ordered
  // to fight too.
  if (!fightsBack(c)) return;
  setCombatAttribute(c.other, 23, 1);
  taskFight(c.other, c.person, 0);
}

void brawl(const ActCommand& c) {
  if (refuseCompanionFight(c.person, c.other)) return;
  clearTasks(c.person, 1);
  // Both sides are put on bare hands before their fight task starts, the other one only if
  // fightsBack allows it.
  setWeaponInHand(c.person, kUnarmed);
  setCombatAttribute(c.person, 23, 1);
  if (usableBinding(Binding::N9268240B)) setEventsBlocked(c.person, 1);
  taskFight(c.person, c.other, 0);
  setKeepTask(c.person, 1);
  if (!fightsBack(c)) return;
  setWeaponInHand(c.other, kUnarmed);
  taskFight(c.other, c.person, 0);
}

void fightAlongside(const ActCommand& c) {
  if (isInVehicle(c.person)) return;
  // A companion does not start a fight on foot while the player sits in a vehicle.
  if (companionSlotById(c.person) && isInVehicle(c.player)) return;
  if (!c.target.isZero()) {
    // A named target that is the player or a companion ends the verb, with no fallback to the
    // hostiles around. Unlike refuseCompanionFight, this holds for any c.person and logs nothing.
    if (c.target == c.player || companionSlotById(c.target)) return;
    taskFight(c.person, c.target, 0);
    return;
  }
  if (usableBinding(Binding::N5D642A68)) taskFightHostilesAround(c.person, positionOf(c.player));
}

void combatStyle(const ActCommand& c) {
  // All three attributes are written each time. "aggressive" gives 1, 1, 0 and "cautious" gives 0,
  // 0, 1 for attributes 7, 43 and 8; any other text sets them all to 0.
  std::int32_t aggressive = link::startsWith(c.argument, "aggressive") ? 1 : 0;
  std::int32_t cautious = link::startsWith(c.argument, "cautious") ? 1 : 0;
  setCombatAttribute(c.person, 7, aggressive);
  setCombatAttribute(c.person, 43, aggressive);
  setCombatAttribute(c.person, 8, cautious);
}

void flee(const ActCommand& c) { taskFlee(c.person, c.other); }
void cower(const ActCommand& c) { taskCower(c.person, c.other); }
void handsUp(const ActCommand& c) { taskHandsUp(c.person, c.other); }

}  // namespace

void registerStanceVerbs() {
  using V = ActVerb;
  // Several verbs may share one handler; a new verb needs a row here to be reachable.
  const struct {
    ActVerb verb;
    ActHandler handler;
  } verbs[] = {
      {V::Clear, stopTasks},
      {V::StopEmote, stopTasks},
      {V::Stand, stopTasks},
      {V::Wait, standStill},
      {V::StandStill, standStill},
      {V::WalkAway, roam},
      {V::Wander, roam},
      {V::Unblock, unblock},
      {V::KnockOffProp, knockOffProp},
      {V::StandFace, standFace},
      {V::Face, face},
      {V::CalmDown, calmDown},
      {V::Approach, approach},
      {V::Goto, goTo},
      {V::Tail, tail},
      {V::Sit, sit},
      {V::SeatNear, seatNear},
      {V::UseNear, useNear},
      {V::Scenario, scenario},
      {V::Attack, attack},
      {V::Brawl, brawl},
      {V::FightAlongside, fightAlongside},
      {V::CombatStyle, combatStyle},
      {V::Flee, flee},
      {V::Cower, cower},
      {V::HandsUp, handsUp},
      {V::Surrender, handsUp},
  };
  for (const auto& v : verbs) registerActVerb(v.verb, v.handler);
}

}  // namespace corvane::plugin::game
