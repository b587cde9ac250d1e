#pragma once
// The built-in actions: 71 named places in a fixed order, each with its eligibility rule text. Every
// family of actions puts its records into its places from its area's install step (the companionship
// actions here, the others from later families and from the companions and vehicles areas), before the
// configuration's defaults and the action files are made. A place nobody filled has no record and no
// file. The order decides which built-in an action file's executor name finds first and the order in
// which the default files are written.
#include <cstddef>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "program/actions/action_def.h"

namespace corvane::actions {

enum class BuiltinAction : int {
  FollowPlayer,
  BecomeCompanion,
  StopFollowing,
  GetInPlayerVehicle,
  Wait,
  WaitHere,
  ComeAlong,
  WalkAway,
  ApproachPlayer,
  SwitchSeat,
  TakeDriverSeat,
  LeaveVehicle,
  StopEmote,
  Flee,
  HandsUp,
  Cower,
  AttackPlayer,
  AttackPerson,
  FightAlongsidePlayer,
  CalmDown,
  ClearWantedLevel,
  RaiseWantedLevel,
  CallPolice,
  GiveItemToPlayer,
  ChangeOutfit,
  ShowWeapon,
  GiveItemToPerson,
  AcceptItemFromPlayer,
  Brawl,
  PerformActivity,
  BringFriend,
  StepOutOfCar,
  GiveNickname,
  ChangeDestination,
  LocalInteraction,
  GoSeePerson,
  DriveUsThere,
  TakeOffAccessory,
  PutOnItem,
  BuckPlayer,
  AcceptBuck,
  GiveContactToPlayer,
  ShareNumber,
  SitDown,
  FindSeat,
  UseOwnCar,
  GoToNearestCar,
  HijackNearestCar,
  StandUp,
  GoToLocation,
  DriveToLocation,
  LeaveInOwnCar,
  FollowPlayerInCar,
  // Appended at start-up by the areas above this one, in this order.
  FollowInCar,
  FollowOnFoot,
  WaitInCar,
  HijackCarForPlayer,
  ForcedToFollow,
  SetFormation,
  SetPace,
  GoOver,
  MeetPlayer,
  PlanMeetup,
  PairedAnimWithPlayer,
  PairedAnimWithPerson,
  GiveRide,
  GiveRideToPerson,
  GetInCar,
  SetRideDestination,
  FireWarningShots,
  DropYourGun,
};
inline constexpr std::size_t kBuiltinPlaces = static_cast<std::size_t>(BuiltinAction::DropYourGun) + 1;

// The name of a place ("FollowPlayer").
std::string_view builtinName(BuiltinAction place);
// The place of a name, exactly as written; none for other names.
std::optional<BuiltinAction> builtinPlace(std::string_view name);
// The eligibility rule text of a place (the table actionRules); empty for the three actions that are
// always offered.
std::string_view actionRuleText(BuiltinAction place);
// The rule text of a built-in by its name, exactly as written; empty for any other name.
std::string_view actionRuleText(std::string_view name);

// Puts a family's record into its place; the record's Name becomes the place's name. A second record for
// one place is refused (and logged). Called from install steps only, before the loaders run. The place
// records the caller's file and line.
void addBuiltin(BuiltinAction place, ActionDef def, std::source_location where = std::source_location::current());
// Puts a newer record into a filled place (its Name becomes the place's name); those holding the old
// record keep it as it was. Nothing for a place nobody filled. Any task.
void replaceBuiltin(BuiltinAction place, ActionDef def);
// The built-in records in place order, unfilled places left out. Any task.
std::vector<ActionPtr> builtinActions();
// The first built-in whose name equals name ignoring ASCII case; null when none.
ActionPtr builtinNamed(std::string_view name);

// A built-in record as the families write them: on by default, with its texts, parameters and run.
ActionDef builtinRecord(std::string category, std::string description, std::string when, std::string effect, RunFn run,
                        bool experimental = false, std::string params = {});

}  // namespace corvane::actions
