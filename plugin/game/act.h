#pragma once
// The ACT command: one verb, one person, a target and an argument. runActCommand runs the steps every
// command goes through (the player, the clearing step, the verbs that need no person, the person tests,
// the other party T), then the verb of the index. The verbs of stance, movement and fights are carried
// out here; the other families' verbs are points that their parts fill (registerActVerb), and until then
// such a verb does nothing but say once in the host log that it waits. Game thread only.
#include <cstdint>

#include "common/link_args.h"
#include "plugin/host/points.h"

namespace corvane::plugin::game {

using link::EntityId;

enum class ActVerb : std::uint8_t {
  AddMoney, Approach, Attack, BoardLastCar, Bodyguard, Brawl, Busy, CallPolice, CalmDown, CarFollow, Clear,
  ClearWanted, CombatStyle, ComeAlong, ComeOut, CompBring, CompFix, Cower, Despawn, Detour, Dismiss,
  DriveAfter, DriveCar, DriveTo, DriveUs, DropGun, DropWeapon, EnterVehicle, Face, FightAlongside, Flee,
  Follow, GiveGun, GiveWpn, GoInside, Goto, HandsUp, HoldHere, JackCar, Keep, KnockOffProp, LeaveVehicle,
  Park, Place, RaiseWanted, Release, RelocateCar, RideIn, Scenario, SeatNear, ShootAir, ShowWeapon, Sit,
  Stand, StandFace, StandStill, StepOut, StopEmote, StopFollowing, Surrender, SwitchSeat, TagAlong, Tail,
  TakeCar, Tint, ToDriver, Unblock, Unbusy, Unguard, Unstick, UseNear, Wait, WalkAway, Wander, WpnAmmo,
  Count
};
inline constexpr int kActVerbCount = static_cast<int>(ActVerb::Count);

// The families of the index, by the part that carries them out.
enum class VerbFamily : std::uint8_t { Companions, Stance, Vehicles, Weapons };

// One ACT command as the verbs see it.
struct ActCommand {
  ActVerb verb;
  EntityId person;
  EntityId target;  // as sent; the zero id when none
  EntityId other;   // T: the target, or the player when none
  EntityId player;  // P, read once per command
  const char* argument;
};

using ActHandler = void (*)(const ActCommand& command);

// The verb whose word is the whole text, or ActVerb::Count.
ActVerb actVerbForWord(const char* word);
const char* actVerbWord(ActVerb verb);
VerbFamily actVerbFamily(ActVerb verb);

// Installs a verb's steps; a later part fills the verbs of its family from its install step.
void registerActVerb(ActVerb verb, ActHandler handler);

// The answer a verb that Corvane.exe waits on gives when the person tests stop it, so that the wait ends
// with a refusal instead of its time-out.
void registerActRefusal(ActVerb verb, ActHandler refusal);

// The clearing step's car-follow part: resets every car-follow job that holds the person. Filled by the
// car-follow jobs; until then there are none to reset.
void setCarFollowReset(void (*reset)(const EntityId& person));
// "stop_following" and "dismiss" also empty the pending car entry when it holds the person. Filled by the
// car-follow jobs with the entry.
void setCarEntryCancel(void (*cancel)(const EntityId& person));

// Runs one ACT command; answers nothing.
void runActCommand(const char* verb, const EntityId& person, const EntityId& target, const char* argument);

// Installs the verbs of stance, movement and fights (stance_verbs.cpp).
void registerStanceVerbs();

}  // namespace corvane::plugin::game
