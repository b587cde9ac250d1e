#pragma once
// The game's relationship groups: names from group hashes and their plain descriptions.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane::npcs {

// The game's relationship group names (PLAYER, CIVMALE, ..., CAT), in table order.
std::span<const std::string_view> relationshipGroupNames();
// Empty for 0; the group's name when the hash is known; else "0x%08X".
std::string groupName(std::uint32_t hash);
// The plain description of a group name; empty when there is none.
std::string groupText(std::string_view name);
// Whether a group hash is one of the police groups ("COP", "REL_PLAYER_COP").
bool isPoliceGroup(std::uint32_t hash);

}  // namespace corvane::npcs
