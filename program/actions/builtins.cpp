/*
 * Keeps the table of built-in actions: a fixed compile-time list gives each place its name and
 * rule text, and a registry holds the records put into those places at run time. addBuiltin fills
 * a place once, and replaceBuiltin lays a newer record over a filled one without touching the
 * registry entry. Both readers, builtinActions and builtinNamed, walk the registry and pass each
 * entry through current, which picks the newest record. So a place has to be filled before it can
 * be replaced or found.
 */
#include "program/actions/builtins.h"

#include <array>
#include <map>
#include <mutex>

#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/registry.h"
#include "program/base/text.h"

namespace corvane::actions {
namespace {

// One row of the fixed list. The views point at string literals, so what builtinName and
// actionRuleText return stays valid for the whole run.
struct Place {
  BuiltinAction place;
  std::string_view name;
  // Handed out as written; nothing here parses it. An empty text is a valid rule, as in the row of
  // BuckPlayer.
  std::string_view rule;
};

// The names and rule texts of every built-in, in place order.
constexpr std::array<Place, kBuiltinPlaces> kPlaces{{
    {BuiltinAction::FollowPlayer, "FollowPlayer", "is_follower == false; is_police == false"},
    {BuiltinAction::BecomeCompanion, "BecomeCompanion", "is_bodyguard == false; is_police == false"},
    {BuiltinAction::StopFollowing, "StopFollowing", "is_follower == true"},
    {BuiltinAction::GetInPlayerVehicle, "GetInPlayerVehicle", "player_in_vehicle() == true; is_in_vehicle == false"},
    {BuiltinAction::Wait, "Wait", "is_in_vehicle == false"},
    {BuiltinAction::WaitHere, "WaitHere", "is_follower == true; is_waiting == false"},
    {BuiltinAction::ComeAlong, "ComeAlong", "is_waiting == true"},
    {BuiltinAction::WalkAway, "WalkAway", "is_in_vehicle == false; is_follower == false"},
    {BuiltinAction::ApproachPlayer, "ApproachPlayer", "is_in_vehicle == false; distance_to_player > 3"},
    {BuiltinAction::SwitchSeat, "SwitchSeat", "is_in_vehicle == true"},
    {BuiltinAction::TakeDriverSeat, "TakeDriverSeat", "is_in_vehicle == true"},
    {BuiltinAction::LeaveVehicle, "LeaveVehicle", "is_in_vehicle == true"},
    {BuiltinAction::StopEmote, "StopEmote", "is_using_scenario == true"},
    {BuiltinAction::Flee, "Flee", "is_bodyguard == false"},
    {BuiltinAction::HandsUp, "HandsUp", "is_in_vehicle == false"},
    {BuiltinAction::Cower, "Cower", "is_in_vehicle == false"},
    {BuiltinAction::AttackPlayer, "AttackPlayer", "is_follower == false"},
    {BuiltinAction::AttackPerson, "AttackPerson", "nearby_npc_count > 0; is_follower == false"},
    {BuiltinAction::FightAlongsidePlayer, "FightAlongsidePlayer",
     "player_in_combat() == true | player_is_shooting() == true | player_is_aiming() == true | nearby_npc_count > 0; "
     "is_hostile_to_player == false; is_in_vehicle == false; is_follower == false"},
    {BuiltinAction::CalmDown, "CalmDown", "is_in_combat == true | is_fleeing == true | is_knocked_down == true"},
    {BuiltinAction::ClearWantedLevel, "ClearWantedLevel", "is_police == true; get_wanted_level() > 0"},
    {BuiltinAction::RaiseWantedLevel, "RaiseWantedLevel", "is_police == true; is_follower == false"},
    {BuiltinAction::CallPolice, "CallPolice", "is_police == false; is_follower == false; get_wanted_level() == 0"},
    {BuiltinAction::GiveItemToPlayer, "GiveItemToPlayer", "get_inventory is_not_empty"},
    {BuiltinAction::ChangeOutfit, "ChangeOutfit",
     "is_in_vehicle == false; is_in_combat == false; is_persistent == true | is_follower == true"},
    {BuiltinAction::ShowWeapon, "ShowWeapon", "is_in_vehicle == false; is_in_combat == false"},
    {BuiltinAction::GiveItemToPerson, "GiveItemToPerson", "get_inventory is_not_empty; nearby_npc_count > 0"},
    {BuiltinAction::AcceptItemFromPlayer, "AcceptItemFromPlayer", ""},
    {BuiltinAction::Brawl, "Brawl", "is_in_vehicle == false; is_in_combat == false; is_police == false"},
    {BuiltinAction::PerformActivity, "PerformActivity", "is_in_vehicle == false; is_in_combat == false"},
    {BuiltinAction::BringFriend, "BringFriend",
     "is_in_vehicle == false | is_follower == true; is_in_combat == false; is_police == false"},
    {BuiltinAction::StepOutOfCar, "StepOutOfCar",
     "in_player_vehicle == true; player_in_vehicle == true; is_in_combat == false"},
    {BuiltinAction::GiveNickname, "GiveNickname", "is_in_combat == false"},
    {BuiltinAction::ChangeDestination, "ChangeDestination", "in_player_vehicle == true"},
    {BuiltinAction::LocalInteraction, "LocalInteraction", "is_in_vehicle == false; is_in_combat == false"},
    {BuiltinAction::GoSeePerson, "GoSeePerson", "is_in_combat == false; in_player_vehicle == false"},
    {BuiltinAction::DriveUsThere, "DriveUsThere",
     "in_player_vehicle == true; player_in_vehicle == true; is_in_combat == false"},
    {BuiltinAction::TakeOffAccessory, "TakeOffAccessory", "is_in_vehicle == false"},
    {BuiltinAction::PutOnItem, "PutOnItem", "get_inventory is_not_empty"},
    {BuiltinAction::BuckPlayer, "BuckPlayer", ""},
    {BuiltinAction::AcceptBuck, "AcceptBuck", ""},
    {BuiltinAction::GiveContactToPlayer, "GiveContactToPlayer",
     "has_contact == false; is_in_combat == false; is_hostile_to_player == false; number_talk_ok == true"},
    {BuiltinAction::ShareNumber, "ShareNumber",
     "knows_numbers == true; is_in_combat == false; is_hostile_to_player == false; asked_for_number == true"},
    {BuiltinAction::SitDown, "SitDown", "is_in_vehicle == false; is_using_scenario == false; is_in_combat == false"},
    {BuiltinAction::FindSeat, "FindSeat", "is_in_vehicle == false; is_in_combat == false"},
    {BuiltinAction::UseOwnCar, "UseOwnCar", "is_in_vehicle == false; is_in_combat == false"},
    {BuiltinAction::GoToNearestCar, "GoToNearestCar",
     "is_in_vehicle == false; is_in_combat == false; empty_car_nearby == true"},
    {BuiltinAction::HijackNearestCar, "HijackNearestCar", "is_in_vehicle == false; driven_car_nearby == true"},
    {BuiltinAction::StandUp, "StandUp", "is_in_vehicle == false; is_follower == false"},
    {BuiltinAction::GoToLocation, "GoToLocation", "is_in_vehicle == false; is_in_combat == false"},
    {BuiltinAction::DriveToLocation, "DriveToLocation", "is_in_combat == false; in_player_vehicle == false"},
    {BuiltinAction::LeaveInOwnCar, "LeaveInOwnCar",
     "is_in_vehicle == false; is_in_combat == false; is_follower == false; is_bodyguard == false"},
    {BuiltinAction::FollowPlayerInCar, "FollowPlayerInCar", "player_in_vehicle() == true; is_in_combat == false"},
    {BuiltinAction::FollowInCar, "FollowInCar", "is_follower == true; is_in_combat == false"},
    {BuiltinAction::FollowOnFoot, "FollowOnFoot", "is_follower == true"},
    {BuiltinAction::WaitInCar, "WaitInCar", "is_follower == true; is_waiting == false; is_in_combat == false"},
    {BuiltinAction::HijackCarForPlayer, "HijackCarForPlayer",
     "is_in_vehicle == false; is_in_combat == false; player_looking_at_vehicle == true"},
    {BuiltinAction::ForcedToFollow, "ForcedToFollow",
     "is_follower == false; is_police == false; player_is_armed == true"},
    {BuiltinAction::SetFormation, "SetFormation", "is_follower == true"},
    {BuiltinAction::SetPace, "SetPace", "is_follower == true"},
    {BuiltinAction::GoOver, "GoOver", "is_in_vehicle == false; is_in_combat == false"},
    {BuiltinAction::MeetPlayer, "MeetPlayer", "is_police == false; is_follower == false"},
    {BuiltinAction::PlanMeetup, "PlanMeetup", "is_police == false; is_follower == false"},
    {BuiltinAction::PairedAnimWithPlayer, "PairedAnimWithPlayer",
     "is_in_vehicle == false; player_in_vehicle == false; is_in_combat == false"},
    {BuiltinAction::PairedAnimWithPerson, "PairedAnimWithPerson", "is_in_vehicle == false; is_in_combat == false"},
    {BuiltinAction::GiveRide, "GiveRide", "is_in_combat == false"},
    {BuiltinAction::GiveRideToPerson, "GiveRideToPerson", "is_in_combat == false; others_nearby == true"},
    {BuiltinAction::GetInCar, "GetInCar", "is_in_vehicle == false; is_in_combat == false; car_nearby == true"},
    {BuiltinAction::SetRideDestination, "SetRideDestination",
     "is_in_vehicle == true; in_player_vehicle == true; player_in_vehicle() == true"},
    {BuiltinAction::FireWarningShots, "FireWarningShots", "is_armed == true"},
    {BuiltinAction::DropYourGun, "DropYourGun", "is_armed == true"},
}};

// Compares each row's enum value with its index: Wait has the value 4, so its row must have index
// 4.
constexpr bool placesInOrder() {
  for (std::size_t i = 0; i < kPlaces.size(); ++i)
    if (static_cast<std::size_t>(kPlaces[i].place) != i) return false;
  return true;
}
// rowOf indexes by enum value, so two swapped rows would hand out each other's name and rule. A
// forgotten row is caught too: the array's tail is then zero-filled, and its last row would claim
// place 0 instead of 70. kBuiltinPlaces is counted from DropYourGun, so a place added after that
// one must take over its role there.
static_assert(placesInOrder(), "one row per place, in place order");

// There is no bounds check: the value must be one of the enumerators.
const Place& rowOf(BuiltinAction place) { return kPlaces[static_cast<std::size_t>(place)]; }

// The records the families put in, ordered by place (a part of the program).
struct BuiltinTable {
  // The first record of each place. Entries stay as added, and a later replacement goes into the
  // map below.
  Registry<BuiltinAction, ActionPtr> places{"BuiltinTable.places"};
  std::mutex mutex;                             // guards replaced
  // A key here hides the registry's record for that place. It holds one record per place, so a
  // further replacement drops the previous one from the map.
  std::map<BuiltinAction, ActionPtr> replaced;  // newer records of filled places
};

// The place's record in force: the newest replacement, else the one put in.
ActionPtr current(BuiltinTable& t, const Registry<BuiltinAction, ActionPtr>::Entry& entry) {
  // The lock covers one lookup. The pointer is returned by value, so the caller's record stays
  // alive when the place is replaced afterwards.
  std::lock_guard lock(t.mutex);
  auto it = t.replaced.find(entry.key);
  // With A added, then replaced by B and by C, this gives C; a place that was never replaced gives
  // A.
  return it != t.replaced.end() ? it->second : entry.run;
}
BuiltinTable& table() { return part<BuiltinTable>(); }

}  // namespace

std::string_view builtinName(BuiltinAction place) { return rowOf(place).name; }

// Searches the fixed list, so it finds a place whether or not a record was put into it. Case
// matters: "followplayer" gives none.
std::optional<BuiltinAction> builtinPlace(std::string_view name) {
  for (const Place& row : kPlaces)
    if (row.name == name) return row.place;
  return std::nullopt;
}

std::string_view actionRuleText(BuiltinAction place) { return rowOf(place).rule; }

std::string_view actionRuleText(std::string_view name) {
  auto place = builtinPlace(name);
  // An unknown name and a place with an empty rule look the same to the caller; builtinPlace tells
  // them apart.
  return place ? actionRuleText(*place) : std::string_view();
}

// The first record wins. The test for an existing one and the add are separate steps, so two calls
// for one place must not overlap.
void addBuiltin(BuiltinAction place, ActionDef def, std::source_location where) {
  auto& places = table().places;
  if (!places.entriesOf(place).empty()) {
    logf("actions: the built-in {} is there already; the second record is not used", builtinName(place));
    return;
  }
  // The name is copied out because def is moved away in the call that also needs it.
  const std::string name(builtinName(place));
  // Overwrites whatever Name the caller set, so the record and its registry entry carry the same
  // name.
  def.Name = name;
  // The record becomes const here, so the tasks that share the pointer can read it without a lock.
  // The caller's location is passed on, since a default taken here would name this function
  // instead.
  places.add(place, name, std::make_shared<const ActionDef>(std::move(def)), where);
}

// Swaps in a whole new record instead of editing the old one, which others may be reading.
void replaceBuiltin(BuiltinAction place, ActionDef def) {
  auto& t = table();
  // Without a registry entry the replacement would never be read, because both readers walk the
  // registry. The record is dropped without a log line.
  if (t.places.entriesOf(place).empty()) return;
  // builtinNamed matches on the registry entry's name, so the new record has to keep that name to
  // agree with it.
  def.Name = std::string(builtinName(place));
  std::lock_guard lock(t.mutex);
  t.replaced[place] = std::make_shared<const ActionDef>(std::move(def));
}

// The list is a copy the caller may keep. The lock is taken anew for each entry, so a replacement
// made during the walk may show for one place while earlier ones were already read.
std::vector<ActionPtr> builtinActions() {
  std::vector<ActionPtr> out;
  auto& t = table();
  for (auto& entry : t.places.entries()) out.push_back(current(t, entry));
  return out;
}

ActionPtr builtinNamed(std::string_view name) {
  // The wanted name is lowered once and each entry's name in the loop, so "followplayer" finds
  // FollowPlayer. Letters outside ASCII must match exactly.
  const std::string wanted = lowerAscii(name);
  auto& t = table();
  for (auto& entry : t.places.entries())
    if (lowerAscii(entry.name) == wanted) return current(t, entry);
  // Also reached for a name from the fixed list whose place nobody filled, where builtinPlace
  // would still give the place.
  return nullptr;
}

// Name is left unset here: addBuiltin or replaceBuiltin sets it from the place. The texts are
// taken by value and moved, so temporaries are not copied again.
ActionDef builtinRecord(std::string category, std::string description, std::string when, std::string effect, RunFn run,
                        bool experimental, std::string params) {
  ActionDef def;
  def.Category = std::move(category);
  def.Description = std::move(description);
  def.When = std::move(when);
  def.Effect = std::move(effect);
  def.Params = std::move(params);
  // Set for experimental records as well; a family that wants its action off must change the
  // returned record before putting it in.
  def.DefaultOn = true;
  def.Experimental = experimental;
  def.run = std::move(run);
  return def;
}

}  // namespace corvane::actions
