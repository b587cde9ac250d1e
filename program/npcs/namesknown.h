#pragma once
// What people know of the player's name. Nobody knows it until they hear it; every model request made
// for a person who does not know it has the name replaced by "the stranger".
#include <string>
#include <string_view>
#include <vector>

#include "program/ai/messages.h"

namespace corvane::npcs {

inline constexpr std::string_view kStranger = "the stranger";
inline constexpr std::string_view kNameReminder =
    "(You don't know the stranger's name: they haven't told you. Don't use or guess a name.)";

// The player's name when none is configured or known; it names nobody and is never masked.
inline constexpr std::string_view kFallbackPlayerName = "the player";

// The first blank-separated word of a name; empty for the fallback name.
std::string firstNameOf(std::string_view playerName);

// The text with every whole-word occurrence of full (tried first) or first replaced by "the stranger".
// Letter case is ignored (ASCII); a word is letters, digits, "_" and any non-ASCII character.
std::string replaceName(std::string_view text, std::string_view full, std::string_view first);

// The messages with the name replaced in every text and text part, and the reminder appended to a last
// message of plain text that does not carry it yet. The given list is not changed.
std::vector<ai::Msg> maskName(const std::vector<ai::Msg>& messages, std::string_view full, std::string_view first);

// Whether the line holds word as a whole word, letter case ignored.
bool mentionsWord(std::string_view line, std::string_view word);

// Whether a line of the player that mentions their first name introduces them: an introduction phrase
// anywhere ("I'm", "my name is", "call me", "this is", ...) or the name at the very end.
bool isIntroduction(std::string_view line, std::string_view first);

}  // namespace corvane::npcs
