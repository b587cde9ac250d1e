#pragma once
// Persistent characters: the records of the store that carry a persistent id (CVID) and keep their
// biography and memories from one game start to the next. The lists and tests the rest of the program
// reads, and the short label of what the game made a person.
#include <string>
#include <string_view>
#include <vector>

#include "program/npcs/npc.h"

namespace corvane::npcs {

// Whether the id (entity id, store key or UUID) names a record with a CVID; false for "" and "player".
// Takes the store lock.
bool isPersisted(std::string_view id);

// Copies of every record with a CVID that is not deceased, by CVID in byte order. Any thread.
std::vector<NPC> personas();

// "Police Officer", "Security Guard", "Paramedic", "Firefighter", "Gang Member" or "Local", from the
// record's police flag and relationship group.
std::string gameLabel(const NPC& npc);

}  // namespace corvane::npcs
