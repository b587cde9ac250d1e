#pragma once
// Names: the parts, the display rule, seeded first names, names from story models and from biographies.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "program/npcs/npc.h"

namespace corvane::npcs {

// First, Middle and Last joined by single blanks, empty parts dropped.
std::string fullName(const NPC& npc);
// Recomputes Name by the display rule. The caller holds the store lock or owns the record.
void applyName(NPC& npc);
// Hexadecimal text to a character hash: only 0-9 and A-F count (any case), low 32 bits kept.
std::uint32_t parsePC(std::string_view text);
// Name parts from Name; when Spoken is 0, counts the history lines spoken under Name. Caller as applyName.
void splitNameParts(NPC& npc);
// After the person spoke one line. Takes the store lock; any thread.
void noteSpoke(const std::string& id);
// Name parts proposed by the language model. Takes the store lock; any thread.
void setNameParts(const std::string& id, std::string_view first, std::string_view middle, std::string_view last);
// One proposed name part: quotes and stops trimmed, placeholder words dropped, cut to 40 bytes.
std::string cleanNamePart(std::string_view text);
// The instruction about a middle name for a naming prompt, drawn anew from the program's random source
// each time: 28% always one, 37% only where the family would use one, otherwise none.
std::string middleNameRule();
// Restores the name parts of a persistent record from its full biography. Caller as applyName.
void repairFromBio(NPC& npc);

// The shares of latino, white, black, caribbean and asian for a district text and a group name.
std::array<double, 5> backgroundMix(std::string_view district, std::string_view group);
// A seeded first name fitting the place near (x, y) and the group.
std::string pickFirstName(std::uint32_t seed, bool male, std::string_view group, double x, double y);
// Whether a model name belongs to a story, unique or player model.
bool nonAmbientModel(std::string_view modelName);

struct GameName {
  std::string First;
  std::string Last;
  bool Found = false;
};
GameName gameNameFor(std::string_view modelName);
// Gives a story character its game name once. Runs under the store lock; takes no lock.
void checkGameName(NPC& npc);

}  // namespace corvane::npcs
