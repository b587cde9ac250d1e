// The person task helpers that keep a small table each: standing people, move orders, busy people and
// stays inside; the look-at task; the idle test and the protected test.
#include "plugin/game/tasks.h"

#include "plugin/game/game.h"
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/settings.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

// Keeps short-lived facts about people in four fixed tables and runs the tasks tied to them. The
// tables are searched from end to end; a person's existing entry is reused before a free one is
// taken. When full, the standing, order and busy tables give up entry 0, while the inside table
// refuses the newcomer. goInsidePerson and bringOutPerson are a pair: what the first switches off,
// the second restores.
constexpr std::uint64_t kRagdoll = 0xa7e3a4aab81b1688ull;
constexpr std::uint64_t kInActivity = 0x7f07aebca854b5cfull;
constexpr std::uint64_t kIdle = 0x4c80a64dfe011982ull;
constexpr std::uint64_t kLookFallback = 0x903113263cd8863eull;
constexpr std::uint64_t kStopMoving = 0xf6bac47309907df6ull;
constexpr std::uint64_t kHidden = 0x294e68ab82610485ull;
constexpr std::uint64_t kNoCollision = 0x3bd903475a3c78c9ull;

constexpr std::uint64_t kMoveOrderMs = 60'000;
constexpr std::uint64_t kInsideShortestMs = 5'000;
constexpr std::uint64_t kInsideLongestMs = 600'000;

// Only the first standingCount entries count. The list shrinks only in resetTaskTables.
EntityId standing[kStandingPeople];
int standingCount = 0;
MoveOrder orders[kMoveOrders];
BusyEntry busy[kBusyEntries];
InsideEntry inside[kInsideEntries];

bool lookResolved = false;
std::uint64_t lookNative = 0;

}  // namespace

bool entityAliveById(const EntityId& person) {
  const world::PeopleList& people = world::peopleList();
  // A listed person is answered from the stored flag, even when it is 0; the direct test is made
  // only for people not on the list.
  for (int i = 0; i < people.count; ++i)
    if (people.entries[i] == person) return people.protectedFlag[i] != 0;
  return world::isProtectedPerson(person);
}

std::uint64_t lookAtNative() { return lookNative; }

void lookAtPerson(const EntityId& person, const EntityId& target) {
  if (!pluginSettings().headLook || person.isZero() || target.isZero() || person == target) return;
  if (!entityExists(person)) return;
  if (!lookResolved) {
    // Set before the lookup, so a name the host does not know is not searched for again on each
    // call. resetTaskTables leaves this result in place.
    lookResolved = true;
    lookNative = nativeHashByName("TASK_LOOK_AT_ENTITY");
    if (lookNative == 0) lookNative = nativeHashByName("TASK::TASK_LOOK_AT_ENTITY");
  }
  if (lookNative != 0 && usable(lookNative)) {
    Native(lookNative).id(person).id(target).integer(3500).integer(0).integer(2).run();
    return;
  }
  // Reached only when the named native was not found or is switched off.
  if (!usable(kLookFallback)) return;
  if (usable(bindingRow(Binding::ND3AACF23).hash)) beginFallbackLook(person);
  Native(kLookFallback)
      .id(person)
      .integer(1)
      .id(target)
      .integer(-1)
      .integer(0)
      .real(0.65f)
      .integer(0)
      .integer(250)
      .integer(250)
      .run();
}

bool isIdleOnFoot(const EntityId& person) {
  if (isInVehicle(person)) return false;
  if (usable(kRagdoll) && Native(kRagdoll).id(person).run().boolean()) return false;
  if (usable(kInActivity) && Native(kInActivity).id(person).integer(0).run().boolean()) return false;
  // A test whose native is off is skipped, so with kIdle off the answer is true as long as nothing
  // above objected.
  if (!usable(kIdle)) return true;
  return Native(kIdle).id(person).run().boolean();
}

void noteStandingPerson(const EntityId& person) {
  // The package slot is reset even for someone already on the list, hence before the duplicate
  // test.
  if (PackageSlot* package = packageSlotByPerson(person)) {
    package->busy = 0;
    package->turning = 0;
  }
  if (isStandingPerson(person)) return;
  // With all 8 places taken, the ninth person replaces the first, and the tenth replaces the
  // ninth.
  if (standingCount < kStandingPeople) standing[standingCount++] = person;
  else standing[0] = person;
}

bool isStandingPerson(const EntityId& person) {
  if (person.isZero()) return false;
  for (int i = 0; i < standingCount; ++i)
    if (standing[i] == person) return true;
  return false;
}

MoveOrder* moveOrders() { return orders; }

void noteMoveOrder(const EntityId& person, const EntityId& target, float value) {
  MoveOrder* entry = nullptr;
  for (MoveOrder& order : orders) {
    if (order.person == person) {
      entry = &order;
      break;
    }
  }
  // Free entries are taken from the end: in an empty table the first order goes to index 15, the
  // next to 14. A passed deadline does not free an entry here, only a zero person does.
  for (int i = kMoveOrders - 1; !entry && i >= 0; --i)
    if (orders[i].person.isZero()) entry = &orders[i];
  if (!entry) entry = &orders[0];
  *entry = MoveOrder{person, target, nowMs() + kMoveOrderMs, value, 0};
}

const BusyEntry* busyEntries() { return busy; }

void markBusyFor(const EntityId& person, std::uint64_t ms) {
  std::uint64_t now = nowMs();
  BusyEntry* entry = nullptr;
  for (BusyEntry& b : busy)
    if (b.person == person) entry = &b;  // the last of several
  // An entry is free once now is past its end, while isBusyUntil needs now before it; at the exact
  // millisecond it is neither busy nor reusable.
  for (int i = 0; !entry && i < kBusyEntries; ++i)
    if (busy[i].person.isZero() || now > busy[i].busyUntil) entry = &busy[i];
  if (!entry) entry = &busy[0];
  entry->person = person;
  // The newest mark wins even when shorter: 10000 followed at once by 3000 leaves about 3 s.
  entry->busyUntil = now + ms;
}

bool isBusyUntil(const EntityId& person) {
  if (person.isZero()) return false;
  std::uint64_t now = nowMs();
  for (const BusyEntry& b : busy)
    if (b.person == person && now < b.busyUntil) return true;
  return false;
}

InsideEntry* insideEntries() { return inside; }

void goInsidePerson(const EntityId& person, std::uint64_t ms) {
  if (person.isZero() || !entityExists(person) || entityAliveById(person)) return;
  InsideEntry* entry = nullptr;
  for (InsideEntry& e : inside)
    if (e.person == person) entry = &e;
  for (int i = 0; !entry && i < kInsideEntries; ++i)
    if (inside[i].person.isZero()) entry = &inside[i];
  // Leaving before anything is changed matters: a person hidden without an entry would have no
  // record from which to be brought out.
  if (!entry) return;
  // Plain calls: a switched-off native is skipped, the others still run.
  clearTasks(person, 0);
  setPresence(person, 0);
  Native(kStopMoving).id(person).integer(0).integer(0).integer(0).run();
  Native(kHidden).id(person).integer(1).run();
  Native(kNoCollision).id(person).integer(1).run();
  // Held between the two bounds: 1000 becomes 5000 and 900000 becomes 600000.
  if (ms > kInsideLongestMs) ms = kInsideLongestMs;
  if (ms < kInsideShortestMs) ms = kInsideShortestMs;
  entry->person = person;
  entry->until = nowMs() + ms;
}

void bringOutPerson(InsideEntry& entry) {
  // The id is copied first because entry is a reference and the next line empties it.
  EntityId person = entry.person;
  entry = InsideEntry{};
  // For someone who no longer exists the entry is freed, but no report is sent.
  if (!entityExists(person)) return;
  Native(kHidden).id(person).integer(0).run();
  Native(kStopMoving).id(person).integer(1).integer(1).integer(1).run();
  setPresence(person, 1);
  Native(kNoCollision).id(person).integer(0).run();
  // Companions are not sent roaming.
  if (!companionSlotById(person)) taskRoam(person);
  lineBegin(link::MessageType::CameOut);
  lineAppendKey("id");
  lineAppendId(person);
  lineAppendChar('}');
  lineSend();
}

void resetTaskTables() {
  for (EntityId& id : standing) id = EntityId{};
  standingCount = 0;
  for (MoveOrder& order : orders) order = MoveOrder{};
  for (BusyEntry& b : busy) b = BusyEntry{};
  // Only the records go; people still hidden are not brought out by this.
  for (InsideEntry& e : inside) e = InsideEntry{};
}

bool refuseCompanionFight(const EntityId& person, const EntityId& target) {
  // A zero target or a person who is no companion is never refused. On true the caller must drop
  // the order.
  if (target.isZero() || !companionSlotById(person)) return false;
  if (!(target == playerPerson()) && !companionSlotById(target)) return false;
  hostLog("Corvane: a companion was told to fight you or another companion: ignored");
  return true;
}

}  // namespace corvane::plugin::game
