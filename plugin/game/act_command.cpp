// The ACT command's common steps and the index of its 75 verbs.
#include "plugin/game/act.h"

#include "plugin/game/records.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"

namespace corvane::plugin::game {
namespace {

using V = ActVerb;
using F = VerbFamily;

// How runActCommand treats a verb before its handler: Verb goes through the person tests, Clearing
// does the clearing step and then the same tests, and NoPerson skips the tests.
enum class Step : std::uint8_t { Verb, Clearing, NoPerson };

// What the dispatcher does with each verb of the link's table; the words are the table's.
struct VerbRow {
  // Repeats the row's own position, so that indexInOrder can compare the table with the enum at
  // compile time.
  ActVerb verb;
  VerbFamily family;
  Step step;
};

// Rows are found by the verb's enum value, without a search, so a new verb needs its row at the
// same place as in the enum.
constexpr VerbRow kVerbs[kActVerbCount] = {
    {V::AddMoney, F::Weapons, Step::Verb},
    {V::Approach, F::Stance, Step::Verb},
    {V::Attack, F::Stance, Step::Verb},
    {V::BoardLastCar, F::Vehicles, Step::Clearing},
    {V::Bodyguard, F::Companions, Step::Verb},
    {V::Brawl, F::Stance, Step::Verb},
    {V::Busy, F::Companions, Step::Verb},
    {V::CallPolice, F::Weapons, Step::Verb},
    {V::CalmDown, F::Stance, Step::Verb},
    {V::CarFollow, F::Vehicles, Step::Verb},
    {V::Clear, F::Stance, Step::Clearing},
    {V::ClearWanted, F::Weapons, Step::NoPerson},
    {V::CombatStyle, F::Stance, Step::Verb},
    {V::ComeAlong, F::Companions, Step::Verb},
    {V::ComeOut, F::Companions, Step::Verb},
    {V::CompBring, F::Companions, Step::Verb},
    {V::CompFix, F::Companions, Step::Verb},
    {V::Cower, F::Stance, Step::Verb},
    {V::Despawn, F::Companions, Step::Verb},
    {V::Detour, F::Companions, Step::Verb},
    {V::Dismiss, F::Companions, Step::Clearing},
    {V::DriveAfter, F::Vehicles, Step::Verb},
    {V::DriveCar, F::Vehicles, Step::Clearing},
    {V::DriveTo, F::Vehicles, Step::Verb},
    {V::DriveUs, F::Vehicles, Step::Verb},
    {V::DropGun, F::Weapons, Step::Verb},
    {V::DropWeapon, F::Weapons, Step::Verb},
    {V::EnterVehicle, F::Vehicles, Step::Verb},
    {V::Face, F::Stance, Step::Verb},
    {V::FightAlongside, F::Stance, Step::Verb},
    {V::Flee, F::Stance, Step::Verb},
    {V::Follow, F::Companions, Step::Verb},
    {V::GiveGun, F::Weapons, Step::Verb},
    {V::GiveWpn, F::Weapons, Step::Verb},
    {V::GoInside, F::Companions, Step::Verb},
    {V::Goto, F::Stance, Step::Verb},
    {V::HandsUp, F::Stance, Step::Verb},
    {V::HoldHere, F::Companions, Step::Verb},
    {V::JackCar, F::Vehicles, Step::Verb},
    {V::Keep, F::Companions, Step::Verb},
    {V::KnockOffProp, F::Stance, Step::Verb},
    {V::LeaveVehicle, F::Vehicles, Step::Clearing},
    {V::Park, F::Vehicles, Step::Clearing},
    {V::Place, F::Companions, Step::Verb},
    {V::RaiseWanted, F::Weapons, Step::NoPerson},
    {V::Release, F::Companions, Step::Verb},
    {V::RelocateCar, F::Vehicles, Step::Verb},
    {V::RideIn, F::Vehicles, Step::Verb},
    {V::Scenario, F::Stance, Step::Verb},
    {V::SeatNear, F::Stance, Step::Verb},
    {V::ShootAir, F::Weapons, Step::Verb},
    {V::ShowWeapon, F::Weapons, Step::Verb},
    {V::Sit, F::Stance, Step::Verb},
    {V::Stand, F::Stance, Step::Verb},
    {V::StandFace, F::Stance, Step::Verb},
    {V::StandStill, F::Stance, Step::Verb},
    {V::StepOut, F::Companions, Step::Verb},
    {V::StopEmote, F::Stance, Step::Verb},
    {V::StopFollowing, F::Companions, Step::Clearing},
    {V::Surrender, F::Stance, Step::Verb},
    {V::SwitchSeat, F::Vehicles, Step::Verb},
    {V::TagAlong, F::Companions, Step::Verb},
    {V::Tail, F::Stance, Step::Verb},
    {V::TakeCar, F::Vehicles, Step::Verb},
    {V::Tint, F::Vehicles, Step::NoPerson},
    {V::ToDriver, F::Vehicles, Step::Verb},
    {V::Unblock, F::Stance, Step::Verb},
    {V::Unbusy, F::Companions, Step::Clearing},
    {V::Unguard, F::Companions, Step::Verb},
    {V::Unstick, F::Vehicles, Step::Verb},
    {V::UseNear, F::Stance, Step::Verb},
    {V::Wait, F::Stance, Step::Verb},
    {V::WalkAway, F::Stance, Step::Verb},
    {V::Wander, F::Stance, Step::Verb},
    {V::WpnAmmo, F::Weapons, Step::Verb},
};
static_assert(kActVerbCount == 75, "the index has 75 verbs");

// Swapping the first two rows puts value 1 at index 0 and stops the build. A row left out at the
// end is zero-filled, so its verb is 0 instead of 74 and is caught too.
constexpr bool indexInOrder() {
  for (int i = 0; i < kActVerbCount; ++i)
    if (static_cast<int>(kVerbs[i].verb) != i) return false;
  return true;
}
static_assert(indexInOrder(), "one row per verb, in enum order");

// Indexed by verb value like kVerbs. A null handler marks the verb as still waiting; a null
// refusal means that a stopped command gets no answer.
ActHandler handlers[kActVerbCount] = {};
ActHandler refusals[kActVerbCount] = {};
// Set at a verb's first unhandled use and not cleared again, so a command sent repeatedly leaves
// one log line.
bool waitLogged[kActVerbCount] = {};
void (*carFollowReset)(const EntityId& person) = nullptr;
void (*carEntryCancel)(const EntityId& person) = nullptr;

// Only two parts are named as fillers: the companion verbs wait for Companions, and the other
// three families for Driving.
Filler fillerOf(VerbFamily family) { return family == F::Companions ? Filler::Companions : Filler::Driving; }

// The verb must be a real one, since it indexes the arrays unchecked; runActCommand calls this
// only when it has found a row.
void runVerb(const ActCommand& command) {
  int i = static_cast<int>(command.verb);
  if (handlers[i]) {
    handlers[i](command);
    return;
  }
  if (waitLogged[i]) return;
  waitLogged[i] = true;
  TextBuffer<128> text;
  text.add("Corvane: ACT ").add(link::kActVerbs[i]).add(" isn't available in this build (it waits for ");
  text.add(fillerName(fillerOf(kVerbs[i].family))).add(")");
  hostLog(text.data, text.length);
}

// Reads the tables at the time of the call, so points filled since registration drop out of the
// list.
void listWaitingVerbs(WaitingVisitor visit, void* context) {
  if (!carFollowReset) visit("ActSteps.carFollowReset", Filler::Driving, context);
  if (!carEntryCancel) visit("ActSteps.carEntryCancel", Filler::Driving, context);
  for (int i = 0; i < kActVerbCount; ++i) {
    if (handlers[i]) continue;
    // This buffer lives for one turn of the loop, so the name passed to visit is valid only during
    // that call.
    TextBuffer<48> name;
    name.add("ActVerb.").add(link::kActVerbs[i]);
    visit(name.data, fillerOf(kVerbs[i].family), context);
  }
}

}  // namespace

// Does no range check, unlike actVerbHandled: the caller must rule out ActVerb::Count first, or
// the read goes past the table.
VerbFamily actVerbFamily(ActVerb verb) { return kVerbs[static_cast<int>(verb)].family; }

bool actVerbHandled(ActVerb verb) {
  int i = static_cast<int>(verb);
  return i >= 0 && i < kActVerbCount && handlers[i] != nullptr;
}

// A second registration replaces the first, and a null handler puts the verb back among the
// waiting ones. Values outside the table are ignored.
void registerActVerb(ActVerb verb, ActHandler handler) {
  int i = static_cast<int>(verb);
  if (i < 0 || i >= kActVerbCount) return;
  handlers[i] = handler;
  registerPointLister(listWaitingVerbs);
}

// Refusals are optional, so this registers no lister and a verb without one isn't reported as
// waiting.
void registerActRefusal(ActVerb verb, ActHandler refusal) {
  int i = static_cast<int>(verb);
  if (i >= 0 && i < kActVerbCount) refusals[i] = refusal;
}

void setCarFollowReset(void (*reset)(const EntityId& person)) {
  carFollowReset = reset;
  registerPointLister(listWaitingVerbs);
}

void setCarEntryCancel(void (*cancel)(const EntityId& person)) {
  carEntryCancel = cancel;
  registerPointLister(listWaitingVerbs);
}

void runActCommand(const char* verbText, const EntityId& person, const EntityId& target, const char* argument) {
  const EntityId player = playerPerson();
  const ActVerb verb = link::actVerbForWord(verbText);
  // An unknown word maps to ActVerb::Count, which has no row. The null row keeps it from indexing
  // any table, and the command ends without effect.
  const VerbRow* row = verb == ActVerb::Count ? nullptr : &kVerbs[static_cast<int>(verb)];
  // Clearing comes before the person tests, so the car-follow and car-entry state is released even
  // when the person is dead or gone.
  if (row && row->step == Step::Clearing) {
    if (carFollowReset) carFollowReset(person);
    if (carEntryCancel && (verb == ActVerb::StopFollowing || verb == ActVerb::Dismiss)) carEntryCancel(person);
    // Only a companion who isn't a guard gets events unblocked: without a slot nothing is changed,
    // and a guard keeps the present setting. The person's existence is tested here because the
    // general tests come later.
    const CompanionSlot* slot = companionSlotById(person);
    if (slot && !slot->guard && entityExists(person)) setEventsBlocked(person, 0);  // reacts to events again
  }
  // Handlers can rely on a non-null argument, and on other naming the player when no target was
  // sent; target itself stays zero, so they can still tell the two cases apart.
  const ActCommand command{verb, person, target, target.isZero() ? player : target, player, argument ? argument : ""};
  // These verbs must leave before the tests below, which would stop them for a zero person id.
  if (row && row->step == Step::NoPerson) {
    runVerb(command);
    return;
  }
  if (person.isZero() || !entityExists(person) || isDead(person) || entityAliveById(person)) {
    // The refusal gets the same full command as the handler would, so it can tell which person and
    // target the answer concerns.
    if (row && refusals[static_cast<int>(verb)]) refusals[static_cast<int>(verb)](command);
    return;
  }
  if (row) runVerb(command);
}

}  // namespace corvane::plugin::game
