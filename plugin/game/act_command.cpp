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

enum class Step : std::uint8_t { Verb, Clearing, NoPerson };

struct VerbRow {
  ActVerb verb;
  const char* word;
  VerbFamily family;
  Step step;
};

constexpr VerbRow kVerbs[kActVerbCount] = {
    {V::AddMoney, "add_money", F::Weapons, Step::Verb},
    {V::Approach, "approach", F::Stance, Step::Verb},
    {V::Attack, "attack", F::Stance, Step::Verb},
    {V::BoardLastCar, "board_last_car", F::Vehicles, Step::Clearing},
    {V::Bodyguard, "bodyguard", F::Companions, Step::Verb},
    {V::Brawl, "brawl", F::Stance, Step::Verb},
    {V::Busy, "busy", F::Companions, Step::Verb},
    {V::CallPolice, "call_police", F::Weapons, Step::Verb},
    {V::CalmDown, "calm_down", F::Stance, Step::Verb},
    {V::CarFollow, "car_follow", F::Vehicles, Step::Verb},
    {V::Clear, "clear", F::Stance, Step::Clearing},
    {V::ClearWanted, "clear_wanted", F::Weapons, Step::NoPerson},
    {V::CombatStyle, "combat_style", F::Stance, Step::Verb},
    {V::ComeAlong, "come_along", F::Companions, Step::Verb},
    {V::ComeOut, "come_out", F::Companions, Step::Verb},
    {V::CompBring, "comp_bring", F::Companions, Step::Verb},
    {V::CompFix, "comp_fix", F::Companions, Step::Verb},
    {V::Cower, "cower", F::Stance, Step::Verb},
    {V::Despawn, "despawn", F::Companions, Step::Verb},
    {V::Detour, "detour", F::Companions, Step::Verb},
    {V::Dismiss, "dismiss", F::Companions, Step::Clearing},
    {V::DriveAfter, "drive_after", F::Vehicles, Step::Verb},
    {V::DriveCar, "drive_car", F::Vehicles, Step::Clearing},
    {V::DriveTo, "drive_to", F::Vehicles, Step::Verb},
    {V::DriveUs, "drive_us", F::Vehicles, Step::Verb},
    {V::DropGun, "drop_gun", F::Weapons, Step::Verb},
    {V::DropWeapon, "drop_weapon", F::Weapons, Step::Verb},
    {V::EnterVehicle, "enter_vehicle", F::Vehicles, Step::Verb},
    {V::Face, "face", F::Stance, Step::Verb},
    {V::FightAlongside, "fight_alongside", F::Stance, Step::Verb},
    {V::Flee, "flee", F::Stance, Step::Verb},
    {V::Follow, "follow", F::Companions, Step::Verb},
    {V::GiveGun, "give_gun", F::Weapons, Step::Verb},
    {V::GiveWpn, "givewpn", F::Weapons, Step::Verb},
    {V::GoInside, "go_inside", F::Companions, Step::Verb},
    {V::Goto, "goto", F::Stance, Step::Verb},
    {V::HandsUp, "hands_up", F::Stance, Step::Verb},
    {V::HoldHere, "hold_here", F::Companions, Step::Verb},
    {V::JackCar, "jack_car", F::Vehicles, Step::Verb},
    {V::Keep, "keep", F::Companions, Step::Verb},
    {V::KnockOffProp, "knock_off_prop", F::Stance, Step::Verb},
    {V::LeaveVehicle, "leave_vehicle", F::Vehicles, Step::Clearing},
    {V::Park, "park", F::Vehicles, Step::Clearing},
    {V::Place, "place", F::Companions, Step::Verb},
    {V::RaiseWanted, "raise_wanted", F::Weapons, Step::NoPerson},
    {V::Release, "release", F::Companions, Step::Verb},
    {V::RelocateCar, "relocate_car", F::Vehicles, Step::Verb},
    {V::RideIn, "ride_in", F::Vehicles, Step::Verb},
    {V::Scenario, "scenario", F::Stance, Step::Verb},
    {V::SeatNear, "seat_near", F::Stance, Step::Verb},
    {V::ShootAir, "shoot_air", F::Weapons, Step::Verb},
    {V::ShowWeapon, "show_weapon", F::Weapons, Step::Verb},
    {V::Sit, "sit", F::Stance, Step::Verb},
    {V::Stand, "stand", F::Stance, Step::Verb},
    {V::StandFace, "stand_face", F::Stance, Step::Verb},
    {V::StandStill, "stand_still", F::Stance, Step::Verb},
    {V::StepOut, "step_out", F::Companions, Step::Verb},
    {V::StopEmote, "stop_emote", F::Stance, Step::Verb},
    {V::StopFollowing, "stop_following", F::Companions, Step::Clearing},
    {V::Surrender, "surrender", F::Stance, Step::Verb},
    {V::SwitchSeat, "switch_seat", F::Vehicles, Step::Verb},
    {V::TagAlong, "tag_along", F::Companions, Step::Verb},
    {V::Tail, "tail", F::Stance, Step::Verb},
    {V::TakeCar, "take_car", F::Vehicles, Step::Verb},
    {V::Tint, "tint", F::Vehicles, Step::NoPerson},
    {V::ToDriver, "to_driver", F::Vehicles, Step::Verb},
    {V::Unblock, "unblock", F::Stance, Step::Verb},
    {V::Unbusy, "unbusy", F::Companions, Step::Clearing},
    {V::Unguard, "unguard", F::Companions, Step::Verb},
    {V::Unstick, "unstick", F::Vehicles, Step::Verb},
    {V::UseNear, "use_near", F::Stance, Step::Verb},
    {V::Wait, "wait", F::Stance, Step::Verb},
    {V::WalkAway, "walk_away", F::Stance, Step::Verb},
    {V::Wander, "wander", F::Stance, Step::Verb},
    {V::WpnAmmo, "wpnammo", F::Weapons, Step::Verb},
};
static_assert(kActVerbCount == 75, "the index has 75 verbs");

constexpr bool sameText(const char* a, const char* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

constexpr bool indexInOrder() {
  for (int i = 0; i < kActVerbCount; ++i) {
    if (static_cast<int>(kVerbs[i].verb) != i) return false;
    if (i > 0) {
      const char* a = kVerbs[i - 1].word;
      const char* b = kVerbs[i].word;
      while (*a && *a == *b) ++a, ++b;
      if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b)) return false;
    }
  }
  return true;
}
static_assert(indexInOrder(), "one row per verb, in enum order, sorted by word");

// The verbs by first letter, so that a word is compared only with its few candidates.
struct LetterIndex {
  std::uint8_t start[27] = {};
};
constexpr LetterIndex buildIndex() {
  LetterIndex index;
  int placed = 0;
  for (int letter = 0; letter < 26; ++letter) {
    index.start[letter] = static_cast<std::uint8_t>(placed);
    while (placed < kActVerbCount && kVerbs[placed].word[0] == 'a' + letter) ++placed;
  }
  index.start[26] = static_cast<std::uint8_t>(placed);
  return index;
}
constexpr LetterIndex kIndex = buildIndex();
static_assert(kIndex.start[26] == kActVerbCount, "every verb starts with a lower-case letter");

ActHandler handlers[kActVerbCount] = {};
ActHandler refusals[kActVerbCount] = {};
bool waitLogged[kActVerbCount] = {};
void (*carFollowReset)(const EntityId& person) = nullptr;
void (*carEntryCancel)(const EntityId& person) = nullptr;

Filler fillerOf(VerbFamily family) { return family == F::Companions ? Filler::Companions : Filler::Driving; }

void runVerb(const ActCommand& command) {
  int i = static_cast<int>(command.verb);
  if (handlers[i]) {
    handlers[i](command);
    return;
  }
  if (waitLogged[i]) return;
  waitLogged[i] = true;
  TextBuffer<128> text;
  text.add("Corvane: ACT ").add(kVerbs[i].word).add(" isn't available in this build (it waits for ");
  text.add(fillerName(fillerOf(kVerbs[i].family))).add(")");
  hostLog(text.data, text.length);
}

void listWaitingVerbs(WaitingVisitor visit, void* context) {
  if (!carFollowReset) visit("ActSteps.carFollowReset", Filler::Driving, context);
  if (!carEntryCancel) visit("ActSteps.carEntryCancel", Filler::Driving, context);
  for (int i = 0; i < kActVerbCount; ++i) {
    if (handlers[i]) continue;
    TextBuffer<48> name;
    name.add("ActVerb.").add(kVerbs[i].word);
    visit(name.data, fillerOf(kVerbs[i].family), context);
  }
}

}  // namespace

ActVerb actVerbForWord(const char* word) {
  if (!word || word[0] < 'a' || word[0] > 'z') return ActVerb::Count;
  int letter = word[0] - 'a';
  for (int i = kIndex.start[letter]; i < kIndex.start[letter + 1]; ++i)
    if (sameText(word, kVerbs[i].word)) return kVerbs[i].verb;
  return ActVerb::Count;
}

const char* actVerbWord(ActVerb verb) {
  int i = static_cast<int>(verb);
  return i >= 0 && i < kActVerbCount ? kVerbs[i].word : "";
}

VerbFamily actVerbFamily(ActVerb verb) { return kVerbs[static_cast<int>(verb)].family; }

void registerActVerb(ActVerb verb, ActHandler handler) {
  int i = static_cast<int>(verb);
  if (i < 0 || i >= kActVerbCount) return;
  handlers[i] = handler;
  registerPointLister(listWaitingVerbs);
}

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
  const EntityId player = native6471F11F();
  const ActVerb verb = actVerbForWord(verbText);
  const VerbRow* row = verb == ActVerb::Count ? nullptr : &kVerbs[static_cast<int>(verb)];
  if (row && row->step == Step::Clearing) {
    if (carFollowReset) carFollowReset(person);
    if (carEntryCancel && (verb == ActVerb::StopFollowing || verb == ActVerb::Dismiss)) carEntryCancel(person);
    const CompanionSlot* slot = companionSlotById(person);
    if (slot && !slot->guard && nativeD1F0E988(person)) native9268240B(person, 0);  // reacts to events again
  }
  const ActCommand command{verb, person, target, target.isZero() ? player : target, player, argument ? argument : ""};
  if (row && row->step == Step::NoPerson) {
    runVerb(command);
    return;
  }
  if (person.isZero() || !nativeD1F0E988(person) || native7736AFC7(person) || entityAliveById(person)) {
    if (row && refusals[static_cast<int>(verb)]) refusals[static_cast<int>(verb)](command);
    return;
  }
  if (row) runVerb(command);
}

}  // namespace corvane::plugin::game
