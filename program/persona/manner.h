#pragma once
// The manner text of reply prompts (money, class, job and age in how a person talks) and the sexuality
// note; pure text builders over a copy of the record.
#include <string>
#include <string_view>

#include "program/npcs/npc.h"

namespace corvane::persona {

std::string mannerFor(std::string_view id, const npcs::NPC& npc);
std::string sexualNote(const npcs::NPC& npc);
bool nightlifeType(const npcs::NPC& npc);
// The person's age as the voices tell it (through the voices' port).
std::int64_t ageOf(const npcs::NPC& npc);

}  // namespace corvane::persona
