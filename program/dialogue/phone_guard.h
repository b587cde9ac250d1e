#pragma once
// Phone numbers only come with the two contact actions: who attacked the player lately, whether a
// person may hand out a number now, whether the player just asked for one, and the filter that cuts
// numbers out of any other spoken line. Any task.
#include <string>
#include <string_view>

#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::dialogue {

// Records that the person (entity id or store key) attacked the player now. Entries older than 2 h
// are dropped as new ones come, so the table holds only people who still count.
void noteAttackedPlayer(std::string_view key);
// The person's last attack on the player is less than 2 h old.
bool attackedPlayerRecently(std::string_view key);
// The person may not give the player a number now (snapshot may be null).
bool contactBlockedNow(const Snapshot* world, const npcs::NPC& npc);
// The player asked this person for a number in its last 8 history lines of the last 5 minutes.
bool playerAskedForNumber(const npcs::NPC& npc);
// The line with phone numbers cut out, unless the action is GiveContactToPlayer or ShareNumber.
std::string stripSpokenNumber(std::string_view line, std::string_view action, const npcs::NPC& npc);

}  // namespace corvane::dialogue
