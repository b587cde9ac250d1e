#pragma once
// Phone numbers: every person's number of the form (AAA) XYZ-NNNN with an area code that fits where
// they live, unique among the numbers handed out, made on first need and kept in the record; the
// numbers people learn of each other; finding a person by a typed number.
#include <optional>
#include <string>
#include <string_view>

#include "program/npcs/npc.h"

namespace corvane::npcs {

// Words that describe where a person lives (address, quick-biography home, else last position).
std::string homeText(const NPC& npc);
// The place of the area-code table a text mentions, or empty.
std::string areaOf(std::string_view text);
// A three-digit area code for the person (random among the fitting ones).
std::string areaCodeFor(const NPC& npc);

// The person's number, made and stored when they have none; empty when nobody is found. Any thread.
std::string phoneOf(std::string_view id);
// The person whose number it is (10 digits, 11 with a leading 1, or the last 7).
std::optional<NPC> npcByPhone(std::string_view number);
// Both get numbers and learn each other's.
void learnNumbers(std::string_view first, std::string_view second);
// "Your own number: ...; Name: number; ..." for the person's prompt.
std::string numbersText(std::string_view id);

}  // namespace corvane::npcs
