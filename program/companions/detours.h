#pragma once
// Detours: a companion briefly away on an errand without leaving the player's company. The plug-in leaves
// it to its errand ("detour"), it carries the Detour package and its record the end time; a watcher ends
// the detour early when the player goes inside without it, was not there when it arrived, or walks off.
// Arrival is the first errand: a companion getting out of the player's car at a GPS destination heads
// into the place and uses what is at hand. Watchers work on copies and hold no lock while they wait.
#include <string>

#include "platform/error.h"
#include "program/base/clock.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/senses/local_things.h"

namespace corvane::companions {

// Starts a detour of that length for the person (a copy of its record) with its watcher (a job). When
// the watcher cannot start the detour is ended again and the error says why. Any task.
Result<void> startDetour(Duration duration, const std::string& source, const npcs::NPC& person);
// Ends a detour now: tells the plug-in, drops the package, clears the record's end time and logs why.
void endDetour(const std::string& key, const std::string& id, const std::string& reason);
// The plug-in ended the person's detour itself: its watchers stop at their next tick, without a word.
void detourEndedByGame(const std::string& id);
// A companion riding with the player gets out (the LeaveVehicle action): its 240-s detour, and the walk
// into the GPS destination when the player stands within 150 m of it. The action's notice, or empty.
std::string followerArrives(const Snapshot& world, const npcs::NPC& person);
// Whether a companion may be offered the thing: near the player (seats anywhere), not in another
// interior, nothing like rummaging or begging. May ask the game for an interior while the player is in one.
bool followerThingOK(const Snapshot& world, const senses::LocalThing& thing);

}  // namespace corvane::companions
