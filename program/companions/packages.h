#pragma once
// Behaviour packages: named tags on a person that say what it is doing for or with someone right now,
// kept per person in a stack ordered by priority. The top package decides the person's behaviour in
// the game: a "follow", "hold" or "talk" top is sent to the plug-in as PKG; a "none" top only marks a
// state that other code and the prompts read.
//
// A person is named by any id the NPC store knows (entity id, store key, cv id); its stack is kept under
// the entity id while the person is in the world, else under the id as given, and follows the person
// when the game gives it another entity. "", "player" and the player id name nobody.
//
// One mutex, the packages lock, guards every stack and every field of every package. It may be held
// while the NPC store lock is taken, never the other way round. PKG lines are sent under it (sendCmd
// never blocks), so they leave in the order of the stack changes; events, feed items and removal
// reactions run after it is released. Every function here may be called from any task.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/link/snapshot.h"

namespace corvane::companions {

inline constexpr std::string_view kTalkPackage = "Corvane_TalkPackage";
inline constexpr std::string_view kInteractionPackage = "Corvane_InteractionPackage";
inline constexpr std::string_view kFollowPackage = "Corvane_FollowPackage";
inline constexpr std::string_view kBodyguardPackage = "Corvane_BodyguardPackage";
inline constexpr std::string_view kWaitPackage = "Corvane_WaitPackage";
inline constexpr std::string_view kBusyPackage = "Corvane_BusyPackage";
inline constexpr std::string_view kStepOutPackage = "Corvane_StepOutPackage";
inline constexpr std::string_view kDetourPackage = "Corvane_DetourPackage";

// One package on one person.
struct Package {
  std::string Actor;          // the key the person's stack is kept under
  std::string ActorName;      // npcName of the person at the last registration
  std::string Name;           // unique within one stack
  std::int64_t Priority = 0;  // higher runs first
  std::int64_t Flags = 0;     // the caller's; stored and reported only
  bool Persistent = false;    // survives clearAllPackagesGlobally(false)
  std::string Behaviour;      // "follow", "hold", "talk"; anything else acts as "none"
  std::string Target;         // an entity id, or "player" or "" for the player
  std::string TargetName;
  Time Added;
  Time RemoveAt;  // the zero time: until removed
  std::string Source;

  static constexpr auto jsonFields() {
    return std::tuple{field("actor", &Package::Actor),
                      field("actor_name", &Package::ActorName),
                      field("name", &Package::Name),
                      field("priority", &Package::Priority),
                      field("flags", &Package::Flags),
                      field("persistent", &Package::Persistent),
                      field("behaviour", &Package::Behaviour),
                      field("target", &Package::Target, Omit::Empty),
                      field("target_name", &Package::TargetName, Omit::Empty),
                      field("added", &Package::Added),
                      field("remove_at", &Package::RemoveAt, Omit::Empty),
                      field("source", &Package::Source)};
  }
};

// Whether the companion reactions to a removed Follow or Bodyguard package run: not when one of the
// two is swapped for the other.
enum class Reactions { All, NotCompanion };

// Adds the package to the person's stack, or updates the one of that name in place (Added and RemoveAt
// kept), sorts the stack (stable, priority descending) and applies a package that became the top. A new
// package emits "package_apply" and a feed item. A copy of the package; none for "" and the player.
std::optional<Package> registerPackage(std::string_view actor, std::string_view name, std::int64_t priority,
                                       std::int64_t flags, bool persistent, std::string_view behaviour,
                                       std::string_view target, std::string_view source);
// Removes the package of exactly that name; whether there was one. The new top is applied (or the
// person cleared); then the removal reactions, "package_remove" and a feed item.
bool unregisterPackage(std::string_view actor, std::string_view name, Reactions reactions = Reactions::All);
// The first package of that name is removed by the package task after duration; false when none.
bool scheduleRemoval(std::string_view actor, std::string_view name, Duration duration);
// Clears the removal times of the person's packages; how many had one.
int cancelPendingTasks(std::string_view actor);
// Unregisters every package of the person, top first; how many.
int clearAllPackages(std::string_view actor);
// Unregisters every package of everybody (persistent ones only when asked); how many were collected.
int clearAllPackagesGlobally(bool includePersistent);

// Whether the person has a package of that name, ignoring case.
bool hasPackage(std::string_view actor, std::string_view name);
// The names of the person's packages, top first.
std::vector<std::string> packageNames(std::string_view actor);
// Copies of the person's packages, or of everybody's for "", newest Added first.
std::vector<Package> packageList(std::string_view actor);
// The prompt text of the person's packages, newest first, joined by "; "; "" for none.
std::string packageText(std::string_view actor);
// "until removed", or the seconds left as "%.0fs left".
std::string describePackageAge(const Package& package);
// The prompt line of a package name, or "" when it has none. setPackageDescription adds or replaces one.
std::string packageDescription(std::string_view name);
void setPackageDescription(std::string_view name, std::string_view text);
// The built-in package descriptions, set at install.
void describeBuiltinPackages();

// Makes the person stop and talk to the listener for talk_package_idle_s seconds (renewed by every
// call); only ACT "face" with talk_package off; nothing for companions and people busy with an action.
void applyTalkPackage(std::string_view person, std::string_view listener);
// Takes the Talk package off the person (PKG clear, no reactions) and marks it busy with an action for
// duration.
void releaseForAction(std::string_view person, Duration duration);
// The player shoots or fights, or the person is in the snapshot fighting, fleeing, shooting or hostile.
bool talkUrgent(std::string_view person);

// --- For the package task and the companion upkeep ---

// The (key, name) of every package whose removal time has passed and, with a snapshot, of every Talk
// package whose person is gone, dead, in combat or fleeing.
std::vector<std::pair<std::string, std::string>> duePackages(const Snapshot* world);
// Moves each stack kept under another name of a person who is in the world now (a store key, a cv id,
// an entity the game no longer uses) onto the person's entity id and applies its top there.
void followPeople(const Snapshot& world);
// Which stack keys hold a Follow or a Bodyguard package.
struct CompanionStacks {
  std::unordered_set<std::string> follow;
  std::unordered_set<std::string> bodyguard;
};
CompanionStacks companionStacks();

}  // namespace corvane::companions
