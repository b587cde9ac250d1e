#pragma once
// Resolving people and nicknames: the person someone means by a name or description, nicknames given
// and remembered on both sides, and the prompt texts that come of them.
#include <string>
#include <string_view>
#include <vector>

#include "program/npcs/npc.h"

namespace corvane::npcs {

struct Resolved {
  std::string Key;  // "player" for the player; empty when nobody fits
  std::string Name;
};
// The person npc means by text: the player, someone in the world, someone whose number npc has, or
// someone npc knows. An exact name wins over a part of one; a single letter never means the player.
Resolved resolvePerson(std::string_view text, const NPC& npc);

inline constexpr std::size_t kNicknameLimit = 30;
// npc gives the one meant by who a nickname; the message, or empty when nothing was given.
std::string giveNickname(std::string_view who, std::string_view nickname, std::string_view reason, const NPC& npc);
// "### What you call people ..." with one line per nickname; empty when there are none.
std::string nicknamesSection(const NPC& npc);
// Up to 3 names of npc's friends who are friends or contacts of the player, the people of Numbers first.
std::vector<std::string> friendOfFriend(const NPC& npc);
std::string friendOfFriendNote(const NPC& npc);

}  // namespace corvane::npcs
