#pragma once
// Phone numbers only come with the two contact actions: whether a person may hand out a number now
// (not after attacking the player lately), whether the player just asked for one, and the filter that cuts
// numbers out of any other spoken line. Any task.
#include <string>
#include <string_view>

#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::dialogue {

// The person may not give the player a number now (snapshot may be null).
bool contactBlockedNow(const Snapshot* world, const npcs::NPC& npc);
// The player asked this person for a number in its last 8 history lines of the last 5 minutes.
bool playerAskedForNumber(const npcs::NPC& npc);
// The line with phone numbers cut out, unless the action is GiveContactToPlayer or ShareNumber.
std::string stripSpokenNumber(std::string_view line, std::string_view action, const npcs::NPC& npc);

}  // namespace corvane::dialogue
