#pragma once
// Companions kept in step with the game: the record (Following, Guard), the plug-in's follower and guard
// flags of each person in the snapshot and the Follow and Bodyguard packages. The record wins: once a
// second the reconciliation repairs whatever differs. Also the reactions to removed packages, companions
// marked busy while they carry out a timed action, and who fought lately.
//
// The fights, keep and script-switch tables each have a lock of their own, held only around the table;
// none is held while calling another part. Every function may be called from any task unless it says.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "program/base/clock.h"
#include "program/companions/packages.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::companions {

// Puts the companion packages in line with a follow state: the Bodyguard package for a bodyguard, the
// Follow package for a plain follower (the other one removed without dismissing the person); when not
// following, removes the Follow, Bodyguard, Wait, Busy, StepOut and Detour packages with their reactions.
void companionPackages(const std::string& person, bool following, bool bodyguard);
// The reaction to a removed package (called by unregisterPackage): "unbusy" for Busy and Detour; "unbusy"
// and "enter_vehicle" for StepOut; "unbusy", "come_along" and Waiting cleared for Wait of a waiting
// person; for Follow and Bodyguard of a companion (unless swapped) "stop_following" and a dismissal.
void onPackageRemoved(const std::string& person, const std::string& name, Reactions reactions);

// How long a companion given this ACT verb stays busy; none for verbs that leave it with the player.
// "scenario" with a length after its last ":" is busy for that length and 10 s more.
std::optional<Duration> busyTime(std::string_view verb, std::string_view argument);
// After every ACT line sent for a person: a companion given a timed action gets "busy" (the time in
// milliseconds and the leash in metres) and the Busy package for that time.
void followerTakenOver(const std::string& verb, const std::string& target, const std::string& argument,
                       const npcs::NPC& person);

// Notes who fights in the snapshot: the player (in combat, shooting or wanted) and every person in
// combat, shooting or aiming.
void noteFights(const Snapshot& world);
// The snapshot shows the player in combat, shooting or wanted; or the player or the person fought less
// than 45 s ago.
bool fightingNow(const Snapshot& world, std::string_view person);

// The person's following changed more than 4 s ago (never: not settled).
bool followSettled(std::string_view person);

// The reconciliation, once a second from the package task: fights, the script switch, then each living
// person of the snapshot in order. Nothing without a snapshot. The package task's thread only.
void syncCompanionPackages(const Snapshot* world);
// Switches companions between the bodyguard and the plain follow script when the setting
// companion_script asks for the other one; a person at most once every 10 s.
void switchCompanionScripts(const Snapshot& world);

}  // namespace corvane::companions
