#pragma once
// The persona texts of prompts: the full persona block, the quick-biography sections, the workplace
// hint and the speech style. Text builders over a copy of the record and the current world; only
// bioText changes anything (it stores a new quirk), so it must not be called under the store lock.
#include <string>
#include <string_view>

#include "program/npcs/npc.h"

namespace corvane::persona {

std::string bioText(const npcs::NPC& npc);
std::string bioTextBase(const npcs::NPC& npc);
std::string quickBioText(const npcs::QuickBio& quick);
std::string workplaceHint(std::string_view id);
std::string speechStyleFor(std::string_view id, const npcs::NPC& npc);
std::string speechStyleBase(std::string_view id, const npcs::NPC& npc);
std::string voiceManner(const npcs::NPC& npc);
// A biography's speech style with its signature phrases tamed (at most 3 short ones kept).
std::string tameSignatures(std::string_view style);
// "### What you call people" with the person's nicknames for others; empty when there are none.
std::string nicknamesSection(const npcs::NPC& npc);
// The lower-cased place words of a person: where it is and the nearest named place within 2,500 m.
std::string placeWords(std::string_view id, const npcs::NPC& npc);

}  // namespace corvane::persona
