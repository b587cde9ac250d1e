// The natives of game control: tasks that move, stop, turn and fight people (carried on by World::step
// on the host's clock), the look-at task, and the group, attribute, presence, weapon and health states
// later answers depend on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/simhost/sim_host.h"
#include "tools/simhost/world.h"

namespace corvane::simhost {
namespace {

// weaponInHand stores this hash as 0, so that an empty hand has one form for the other weapon
// code.
constexpr std::uint32_t kUnarmed = 0xa2719263u;
constexpr float kFleeSpeed = 3.0f;
constexpr float kFightApproach = 1.5f;

// The answer goes into the call block, while the return value is the call's status: a false answer
// is still status 0.
std::int32_t answerBool(NativeArgs& a, bool value) {
  a.returnBool(value);
  return 0;
}
std::int32_t answerInt(NativeArgs& a, std::int32_t value) {
  a.returnInt(value);
  return 0;
}

// Argument indexes count 64-bit words. An id or a vector takes two of them, so what follows the
// person starts at index 2. Null when no person has the id; the natives then leave the world alone
// and still report status 0.
Person* personArg(World& w, NativeArgs& a) { return w.findPerson(a.id(0)); }
std::uint64_t now() { return SimHost::now(); }

// Heading in degrees, 0 toward +y, counter-clockwise, as the game counts it.
float headingToward(const Position& from, const Position& to) {
  // A target straight along +x gives atan2(-1, 0) = -90, turned into 270; one along -x gives 90.
  // Two equal places give 0.
  float degrees = std::atan2(-(to.x - from.x), to.y - from.y) * 57.29578f;
  return degrees < 0 ? degrees + 360.0f : degrees;
}

// Replaces the whole task and clears its deadline, so a timed task must write taskUntil after this
// call. Combat state, scenario and follow offset are left as they were; callers that need them
// changed do it themselves.
void setTask(Person& p, Person::Task task, const EntityId& target, Position point, float speed, float stop) {
  p.task = task;
  p.taskTarget = target;
  p.taskPoint = point;
  p.taskSpeed = speed;
  p.stopDistance = stop;
  p.taskUntil = 0;
}

// The words are person 0, target 2, the -1 at 4, stop distance 5 and speed 6, so speed is read
// from behind the stop distance although setTask takes it first.
std::int32_t goToEntity(World& w, NativeArgs& a) {  // person, target, -1, stop, speed
  if (Person* p = personArg(w, a)) setTask(*p, Person::Task::GoTo, a.id(2), {}, a.f32(6), a.f32(5));
  return 0;
}
// This call carries no stop distance, so a fixed 2.0 is used.
std::int32_t approachFar(World& w, NativeArgs& a) {  // person, target, speed, 0
  if (Person* p = personArg(w, a)) setTask(*p, Person::Task::GoTo, a.id(2), {}, a.f32(4), 2.0f);
  return 0;
}
// The target stays zero and the destination is the point; a point is approached to 0.5.
std::int32_t walkTo(World& w, NativeArgs& a) {  // person, point, speed
  if (Person* p = personArg(w, a)) setTask(*p, Person::Task::GoTo, {}, a.vector(2), a.f32(4), 0.5f);
  return 0;
}
// Handled as a plain walk to the point: the vehicle and style arguments are not read.
std::int32_t goAnyMeans(World& w, NativeArgs& a) {  // person, point, speed, vehicle, with vehicle, style, -1.0
  if (Person* p = personArg(w, a)) setTask(*p, Person::Task::GoTo, {}, a.vector(2), a.f32(4), 0.5f);
  return 0;
}
std::int32_t followAtOffset(World& w, NativeArgs& a) {  // person, leader, offset, speed, ...
  Person* p = personArg(w, a);
  if (!p) return 0;
  // The pace is the game's move ratio: walk 1, run 2, sprint 3 (a fraction between them is scaled).
  float pace = a.f32(6);
  // Picks the base speed, and the pace is then scaled against it: 2.5 takes the run speed times
  // 2.5 / 2, 0.5 half the walk speed. Only the index is held to 1 to 3, so a pace of 4 gives the
  // sprint speed times 4 / 3.
  int whole = pace < 1.0f ? 1 : pace > 3.0f ? 3 : static_cast<int>(pace);
  setTask(*p, Person::Task::Follow, a.id(2), {}, w.paceSpeeds[whole] * pace / static_cast<float>(whole), 0.5f);
  p->followOffset = a.vector(4);
  return 0;
}
std::int32_t wander(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) setTask(*p, Person::Task::Wander, {}, {}, 1.0f, 0.0f);
  return 0;
}
std::int32_t flee(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) setTask(*p, Person::Task::Flee, a.id(2), {}, kFleeSpeed, 0.0f);
  return 0;
}
// Sets the combat state beside the task, because inCombat and idle answer from that state and not
// from the task.
std::int32_t fight(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  if (!p) return 0;
  setTask(*p, Person::Task::Fight, a.id(2), {}, 2.0f, kFightApproach);
  p->inCombat = true;
  p->combatTarget = a.id(2);
  return 0;
}
// Fights whoever fights the player around the point; the target is the first such person there.
std::int32_t fightAround(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  if (!p) return 0;
  Position at = a.vector(2);
  float radius = a.f32(4);
  // Set before the search, so a person who finds no opponent still counts as in combat, with a
  // zero target and the task it had.
  p->inCombat = true;
  p->combatTarget = {};
  for (const Person& other : w.people) {
    // The person itself must be skipped: it was just marked as fighting with a zero target and
    // would pass the test below.
    if (other.id == p->id || !other.inCombat) continue;
    if (std::hypot(other.position.x - at.x, other.position.y - at.y, other.position.z - at.z) > radius) continue;
    // A zero combat target means the player, the same reading inCombat uses. The search ends at
    // the first match in the order of the list, which need not be the nearest.
    if (other.combatTarget.isZero() || other.combatTarget == w.player.id) {
      p->combatTarget = other.id;
      setTask(*p, Person::Task::Fight, other.id, {}, 2.0f, kFightApproach);
      break;
    }
  }
  return 0;
}
// Unlike standStill, this also ends the scenario and the fight, so idle answers true afterwards
// for a person on foot.
std::int32_t stopTasks(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  if (!p) return 0;
  setTask(*p, Person::Task::None, {}, {}, 0.0f, 0.0f);
  p->speed = 0;
  p->scenario = 0;
  p->inCombat = false;
  p->combatTarget = {};
  return 0;
}
std::int32_t standStill(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  if (!p) return 0;
  setTask(*p, Person::Task::Stand, {}, {}, 0.0f, 0.0f);
  p->speed = 0;
  // Written after setTask, which zeroes it. A negative duration counts as 0; cast directly it
  // would wrap and put the deadline in the past.
  p->taskUntil = now() + static_cast<std::uint64_t>(std::max(a.i32(2), 0));
  return 0;
}
std::int32_t face(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  // Turns the person at once and leaves its task running. An unknown target is checked first, so
  // the heading then stays unchanged.
  if (p && w.exists(a.id(2))) p->heading = headingToward(p->position, w.positionOf(a.id(2)));
  return 0;
}
// The duration comes before the target here, so the target's id starts at word 3.
std::int32_t handsUp(World& w, NativeArgs& a) {  // person, 10000, toward, -1, 0
  Person* p = personArg(w, a);
  if (!p) return 0;
  setTask(*p, Person::Task::HandsUp, a.id(3), {}, 0.0f, 0.0f);
  p->speed = 0;
  p->taskUntil = now() + static_cast<std::uint64_t>(a.i32(2));
  return 0;
}
std::int32_t cower(World& w, NativeArgs& a) {  // person, 10000, from, 0
  Person* p = personArg(w, a);
  if (!p) return 0;
  setTask(*p, Person::Task::Cower, a.id(3), {}, 0.0f, 0.0f);
  p->speed = 0;
  p->taskUntil = now() + static_cast<std::uint64_t>(a.i32(2));
  return 0;
}
// The nearest activity point within the radius: the person is put there and plays its scenario.
std::int32_t useActivityPoint(World& w, NativeArgs& a) {  // person, point, radius, ...
  Person* p = personArg(w, a);
  if (!p) return 0;
  Position at = a.vector(2);
  float radius = a.f32(4);
  const ActivityPoint* best = nullptr;
  float bestDistance = 0;
  for (const ActivityPoint& point : w.activityPoints) {
    float d = std::hypot(point.at.x - at.x, point.at.y - at.y, point.at.z - at.z);
    // A point exactly on the radius counts, and of two equally near points the earlier one in the
    // list is kept.
    if (d <= radius && (!best || d < bestDistance)) best = &point, bestDistance = d;
  }
  // With no point in range the person keeps its place, task and scenario.
  if (!best) return 0;
  // Also clears taskUntil, so a deadline left by an earlier task does not carry over to the
  // scenario.
  setTask(*p, Person::Task::None, {}, {}, 0.0f, 0.0f);
  p->position = best->at;
  p->speed = 0;
  p->scenario = best->scenario;
  return 0;
}
std::int32_t playActivity(World& w, NativeArgs& a) {  // person, hash, ms, 1, 0, -1.0, 0
  Person* p = personArg(w, a);
  if (!p) return 0;
  p->scenario = static_cast<std::uint32_t>(a.i32(2));
  std::int32_t ms = a.i32(3);
  // At clock 5000 a duration of 3000 gives 8000, while -1 gives 0; added as it is, -1 would give
  // the past time 4999. The task itself is not replaced.
  p->taskUntil = ms > 0 ? now() + static_cast<std::uint64_t>(ms) : 0;
  return 0;
}
// The same native places people and vehicles, so a vehicle is looked up only when no person has
// the id. Only a person gets a settling time, which settle checks before it starts any talking.
std::int32_t place(World& w, NativeArgs& a) {
  Position at = a.vector(2);
  if (Person* p = personArg(w, a)) {
    p->position = at;
    p->settlingUntil = SimHost::now() + kSettleMs;
  } else if (Vehicle* v = w.findVehicle(a.id(0))) {
    v->position = at;
  }
  return 0;
}

std::int32_t keepTask(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->keepTask = a.i32(2) != 0;
  return 0;
}
std::int32_t keptByPlugin(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->keptByPlugin = true;
  return 0;
}
// The id's copy is read through its address.
std::int32_t giveBack(World& w, NativeArgs& a) {
  // Word 0 is an address here, not the first half of an id as in personArg. It must point to a
  // readable EntityId; null is ignored.
  const auto* id = reinterpret_cast<const EntityId*>(a.u64(0));
  if (!id) return 0;
  if (Person* p = w.findPerson(*id)) p->keptByPlugin = false;
  return 0;
}
std::int32_t blockEvents(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->blockEvents = a.i32(2) != 0;
  return 0;
}
std::int32_t combatAttribute(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->attributes[a.i32(2)] = a.i32(3) != 0;
  return 0;
}
std::int32_t combatRange(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->combatRange = a.i32(2);
  return 0;
}
// A zero opponent asks whether the person fights anyone. A fighter without a recorded target is
// taken to fight the player, so asking about the player is then true as well.
std::int32_t inCombat(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  if (!p || !p->inCombat) return answerBool(a, false);
  EntityId opponent = a.id(2);
  EntityId fights = p->combatTarget.isZero() ? w.player.id : p->combatTarget;
  return answerBool(a, opponent.isZero() || opponent == fights);
}

// Two kinds of group are kept apart: group and defaultGroup are hashes that groupRelation's
// relations are keyed by in the same form, while gameGroup is the id of a group that people join
// and leave.
std::int32_t setGroupHash(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->group = static_cast<std::uint32_t>(a.i32(2));
  return 0;
}
std::int32_t setDefaultGroupHash(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->defaultGroup = static_cast<std::uint32_t>(a.i32(2));
  return 0;
}
std::int32_t defaultGroupHash(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  return answerInt(a, p ? static_cast<std::int32_t>(p->defaultGroup) : 0);
}
// The relation comes before the group in the arguments, but the group is the key: a later call for
// the same group overwrites the earlier relation.
std::int32_t groupRelation(World& w, NativeArgs& a) {  // person, relation, group
  if (Person* p = personArg(w, a)) p->groupRelations[static_cast<std::uint32_t>(a.i32(3))] = a.i32(2);
  return 0;
}
std::int32_t gameGroup(World& w, NativeArgs& a) {
  // The player's group is kept in the world and not on a person, so the player is tested first.
  // For an unknown person no id is written to the call block.
  if (a.id(0) == w.player.id) {
    a.returnId(w.playerGroup);
  } else if (Person* p = personArg(w, a)) {
    a.returnId(p->gameGroup);
  }
  return 0;
}
std::int32_t leaveGameGroup(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->gameGroup = {};
  return 0;
}
std::int32_t createGroup(World& w, NativeArgs& a) {
  // The number comes from the list's size: the first group ends in 1, the second in 2. Ids stay
  // unique only while no entry is removed from the list.
  EntityId group{0x0000000500000000ull + w.groups.size() + 1, 0x00000000000000e1ull};
  w.groups.push_back(group);
  a.returnId(group);
  return 0;
}
// The player's group is compared separately because createGroup's list holds only the groups made
// through it.
std::int32_t groupExists(World& w, NativeArgs& a) {
  EntityId group = a.id(0);
  if (group == w.playerGroup) return answerBool(a, true);
  for (const EntityId& g : w.groups)
    if (g == group) return answerBool(a, true);
  return answerBool(a, false);
}
// Replaces any former group; joining the zero id is the same as leaving.
std::int32_t joinGameGroup(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->gameGroup = a.id(2);
  return 0;
}
std::int32_t inGameGroup(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  // Without the zero test, a person in no group would count as a member when asked about the zero
  // id.
  return answerBool(a, p && !p->gameGroup.isZero() && p->gameGroup == a.id(2));
}

// Presence: 1 once the person is placed, comes out or is kept near the player (the plug-in steps it every
// 3 s), 0 inside. It starts nothing by itself.
std::int32_t presence(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  if (!p) return 0;
  p->presence = a.i32(2);
  // The count of settle calls starts again with each presence call, whatever value it sets.
  p->settles = 0;
  return 0;
}
// The second of SPEAK's two talk natives: on a present person the talking behaviour starts, and it goes
// on until the person's speech is stopped. On a person just created or placed it is the settle step the
// plug-in repeats for a few seconds after placing, and starts no talking.
std::int32_t settle(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  if (!p) return 0;
  // Every call for a known person is counted, also one that starts no talking.
  ++p->settles;
  // Both conditions must hold. A person placed at clock 10000 begins to talk with the first call
  // at or after 10000 + kSettleMs, and with presence 0 not even then.
  if (p->presence != 0 && SimHost::now() >= p->settlingUntil) p->talking = true;
  return 0;
}
// The sense is reversed against hidden and noCollision: 0 switches the state on, any other value
// off.
std::int32_t frozen(World& w, NativeArgs& a) {  // person, a, b, c: 0 stops it where it is
  if (Person* p = personArg(w, a)) p->frozen = a.i32(2) == 0;
  return 0;
}
std::int32_t hidden(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->hidden = a.i32(2) != 0;
  return 0;
}
std::int32_t noCollision(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->noCollision = a.i32(2) != 0;
  return 0;
}
std::int32_t attached(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  return answerBool(a, p && !p->attachedTo.isZero());
}
std::int32_t detach(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->attachedTo = {};
  return 0;
}

std::int32_t weaponInHand(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  if (!p) return 0;
  auto hash = static_cast<std::uint32_t>(a.i32(2));
  // An empty hand is stored as 0, and armed must always agree with weapon. The list of carried
  // weapons is not touched.
  p->weapon = hash == kUnarmed ? 0 : hash;
  p->armed = p->weapon != 0;
  return 0;
}
// Drops the weapon in hand: it leaves what the person carries.
std::int32_t weaponStep(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  if (!p) return 0;
  // Counted even when the hand is empty.
  ++p->weaponSteps;
  if (p->weapon != 0) {
    // Must run before weapon is cleared, since weapon is the value searched for. Every entry with
    // that hash goes, not just one.
    p->weapons.erase(std::remove(p->weapons.begin(), p->weapons.end(), p->weapon), p->weapons.end());
    p->weapon = 0;
    p->armed = false;
  }
  return 0;
}
std::int32_t weaponSetting(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->weaponSetting = a.i32(2);
  return 0;
}
std::int32_t setHealth(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->health = a.i32(2);
  return 0;
}
std::int32_t knockOffProp(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->propKnocked = true;
  return 0;
}

// The deadline is absolute: 1500 ms asked for at clock 2000 gives 3500.
std::int32_t lookAt(World& w, NativeArgs& a) {  // person, target, ms, 0, 2
  Person* p = personArg(w, a);
  if (!p) return 0;
  p->lookingAt = a.id(2);
  p->lookUntil = now() + static_cast<std::uint64_t>(a.i32(4));
  return 0;
}
std::int32_t lookAtFallback(World& w, NativeArgs& a) {  // person, 1, target, -1, 0, 0.65, 0, 250, 250
  Person* p = personArg(w, a);
  if (!p) return 0;
  p->lookingAt = a.id(3);
  // This variant has no duration, so the deadline of an earlier lookAt is cleared and cannot apply
  // to the new target.
  p->lookUntil = 0;
  return 0;
}
// Only the target is cleared; lookUntil keeps its value until the next look-at call sets it.
std::int32_t endLook(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->lookingAt = {};
  return 0;
}

std::int32_t ragdoll(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  return answerBool(a, p && p->ragdoll);
}
// True from playActivity or a found activity point until something sets the scenario back to 0, as
// stopTasks does.
std::int32_t inActivity(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  return answerBool(a, p && p->scenario != 0);
}
// Free for a gesture: on foot with no task but standing.
std::int32_t idle(World& w, NativeArgs& a) {
  // The scenario is not looked at: a person put on an activity point has no task and so counts as
  // free too, while one who walks, follows or fights does not.
  Person* p = personArg(w, a);
  return answerBool(
      a, p && p->vehicle.isZero() && !p->inCombat && (p->task == Person::Task::None || p->task == Person::Task::Stand));
}
std::int32_t shooting(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  return answerBool(a, p && p->shooting);
}
std::int32_t relation(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  // Only the relation toward the player is stored. Any other target, or an unknown person, answers
  // 3.
  return answerInt(a, p && a.id(2) == w.player.id ? p->relation : 3);
}
std::int32_t damagedBy(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  // The zero test keeps an undamaged person from matching a question about the zero id.
  return answerBool(a, p && !p->damagedBy.isZero() && p->damagedBy == a.id(2));
}
std::int32_t wanted(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  return answerInt(a, p ? p->wanted : 0);
}
std::int32_t setWanted(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->wanted = a.i32(2);
  return 0;
}
// The same answer for every call; no argument is read.
std::int32_t aimIndex(World&, NativeArgs& a) { return answerInt(a, 0); }
std::int32_t aiming(World& w, NativeArgs& a) { return answerBool(a, !w.playerAim.isZero()); }
std::int32_t aimedEntity(World& w, NativeArgs& a) {
  // The id is returned through the address in word 1, which must have room for two 64-bit words.
  // With nothing aimed at, zeros are written and the answer is false; with a null address nothing
  // is written or answered.
  auto* out = reinterpret_cast<std::uint64_t*>(a.u64(1));
  if (!out) return 0;
  out[0] = w.playerAim.first;
  out[1] = w.playerAim.second;
  return answerBool(a, !w.playerAim.isZero());
}

}  // namespace

// Built on the first call and shared by all later ones, so the reference stays valid until the
// program ends. Each entry ties a hash to its function, and two hashes may share one, as
// followAtOffset does. The functions above are private to this file, so a new one can be reached
// only through an entry here.
const std::vector<WorldNative>& taskNatives() {
  static const std::vector<WorldNative> natives = {
      {0x14f2e77d95f8edbaull, "", goToEntity},
      {0x42df04cf8f2d2b40ull, "", approachFar},
      {0xe2890029cd45bc3aull, "", walkTo},
      {0x8705c177a43bb734ull, "", goAnyMeans},
      {0xca847381cfb51bd1ull, "", followAtOffset},
      {0x1fbf2ed19e1c9f48ull, "", followAtOffset},
      {0xd8b095e444631f88ull, "", wander},
      {0x9202831602bae8a5ull, "", flee},
      {0xf8453b7b0e991b7bull, "", fight},
      {0x5d642a687e7d4a9eull, "", fightAround},
      {0xe9500d321e10c3edull, "", stopTasks},
      {0x126ce6a66e641ec1ull, "", standStill},
      {0xeeacac53a52dc2bfull, "", face},
      {0x865806ef0d154ce6ull, "", handsUp},
      {0x716f71eac14e0161ull, "", cower},
      {0x9991d4f1cdd40215ull, "", useActivityPoint},
      {0xedd6eab0adb4abc9ull, "", playActivity},
      {0xf9f5fd94f97bc258ull, "", place},
      {0xf043fd1068e2c789ull, "", keepTask},
      {0xf7d1a79123e63d77ull, "", keptByPlugin},
      {0xc9ab631cda6a22bdull, "", giveBack},
      {0x9268240b607556b2ull, "", blockEvents},
      {0xf86a1fe660886b8cull, "", combatAttribute},
      {0xe2b62149851047a3ull, "", combatRange},
      {0x9959d871b7a60e03ull, "", inCombat},
      {0x7d62226d37f58b53ull, "", setGroupHash},
      {0xae786617524c0df9ull, "", setDefaultGroupHash},
      {0xe84e1c71bd022f0full, "", defaultGroupHash},
      {0x79b61feaf10e504eull, "", groupRelation},
      {0x4b18598a0e9d1eccull, "", gameGroup},
      {0x04eb943d128bff80ull, "", leaveGameGroup},
      {0xf011e5c26fc8f141ull, "", createGroup},
      {0x060bf4418394f3ddull, "", groupExists},
      {0x9a24ce4a60cb7f01ull, "", joinGameGroup},
      {0xcb98ee6e644fe1c7ull, "", inGameGroup},
      {0x37b27ed0e86b4b03ull, "", presence},
      {0xb88626548bb4610bull, "", settle},
      {0xf6bac47309907df6ull, "", frozen},
      {0x294e68ab82610485ull, "", hidden},
      {0x3bd903475a3c78c9ull, "", noCollision},
      {0x40a63f48119529c5ull, "", attached},
      {0x4071352c9b321629ull, "", detach},
      {0xab6883f352096d4dull, "", weaponInHand},
      {0x1acceb7bc3d619f5ull, "", weaponStep},
      {0xff803f19df75e777ull, "", weaponSetting},
      {0x742054ea53d89812ull, "", setHealth},
      {0xc99ea0b790287e95ull, "", knockOffProp},
      {0x5e7a1c0f00000004ull, "TASK::TASK_LOOK_AT_ENTITY", lookAt},
      {0x903113263cd8863eull, "", lookAtFallback},
      {0x4e646976f07fb0e2ull, "", endLook},
      {0xa7e3a4aab81b1688ull, "", ragdoll},
      {0x7f07aebca854b5cfull, "", inActivity},
      {0x4c80a64dfe011982ull, "", idle},
      {0x32f80e5ecb9e97d7ull, "", shooting},
      {0xf1508ede145a52c5ull, "", relation},
      {0xeebc537984918413ull, "", damagedBy},
      {0xf6740262543acd06ull, "", wanted},
      {0x88c97e5e37d82c5full, "", setWanted},
      {0x26a8372bb81c7a4full, "", aimIndex},
      {0xb41e31626c906982ull, "", aiming},
      {0xf47cf152597e83eeull, "", aimedEntity},
  };
  return natives;
}

}  // namespace corvane::simhost
