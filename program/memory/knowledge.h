#pragma once
// What people know of the player: the statements the player made about themselves to each person and
// the questions each person already asked, as prompt lines; and the notes on the player's money and
// the vehicle they are in.
#include <string>
#include <string_view>
#include <vector>

#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::memory {

inline constexpr std::size_t kPlayerSaidKept = 12;
inline constexpr std::size_t kAskedKept = 10;

std::vector<std::string> sentencesOf(std::string_view text);
void notePlayerSaid(std::string_view who, std::string_view line);
void noteAskedPlayer(std::string_view who, std::string_view line);
std::string stripAsterisks(std::string_view text);
std::string playerKnownText(const npcs::NPC& person);
std::vector<std::string> playerKnownNote(std::string_view who, const npcs::NPC& person);
std::vector<std::string> playerMoneyNote(const npcs::NPC& person);
std::vector<std::string> playerCarNote(const npcs::NPC& person);
std::string playerCarKind(const Snapshot& world);
std::string joinAnd(const std::vector<std::string>& items);
// 1234567 -> "1,234,567".
std::string commas(std::int64_t n);

}  // namespace corvane::memory
