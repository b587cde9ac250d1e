#pragma once
// A companion's errand: told to go off until a time, it stops following; a watcher every 3 s (on the
// injected clock, without holding a lock while it waits) brings it back when the time has come and it is
// within 250 m, or has it text the player and come over. The watcher gives up after 3 hours, or when the
// player dismissed the person meanwhile.
#include <stop_token>
#include <string>
#include <string_view>

#include "program/npcs/gameclock.h"
#include "program/npcs/npc.h"

namespace corvane::phone {

// The end time as given ("20", "9 PM", "in an hour"): a bare number is read as "in" that many; a text
// nothing reads gives 30 game minutes. Not ok without a game clock.
npcs::GameWhen errandDeadline(std::string_view endTime, npcs::GameWhen now);
// Sends the companion off until the end time and starts its watcher. Nothing without a game clock. Runs
// in the action's task.
void localUntil(const std::string& endTime, const npcs::NPC& npc);
// The watcher of one errand (its own task).
void watchErrand(const npcs::NPC& npc, npcs::GameTime deadline, bool bodyguard, std::stop_token stop);

}  // namespace corvane::phone
