#pragma once
// Resolving people and nicknames: the person someone means by a name or description, nicknames given
// and remembered on both sides, and the prompt texts that come of them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/hook.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

// A relationship as seen from one side.
struct RelationView {
  std::string With;      // the other's store key ("player" for the player)
  std::string WithName;  // the other's display name
  std::string Level;     // the level word ("stranger", "friend", "enemy", ...)
  double Familiarity = 0;
  bool Contact = false;  // they exchanged numbers
};

// What resolving people needs of memories and relations (a part of the program). Called in a reply's
// task (the friend-of-a-friend note) and on an action's run (giving a nickname).
struct ResolvePoints {
  // A person's relationships with at least that familiarity, most familiar first. Filled by the
  // relations. Absent: none.
  Hook<std::vector<RelationView>(std::string_view id, double minimum)> relationsOf{Fill::Memory, "ResolvePoints.relationsOf"};
  // The relationship of a with b as seen from a. Filled by the relations. Absent: none (a stranger).
  Hook<std::optional<RelationView>(std::string_view a, std::string_view b)> relationOf{Fill::Memory, "ResolvePoints.relationOf"};
  // Adds a memory to a person. Filled by the memory area. Absent: nothing is remembered.
  Hook<void(std::string_view id, const std::string& text)> addMemory{Fill::Memory, "ResolvePoints.addMemory"};
};
ResolvePoints& resolvePoints();

struct Resolved {
  std::string Key;   // "player" for the player; empty when nobody fits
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
