#pragma once
// Roleplay between stars in a line (*leans in*): how a line's stars are tidied before it is stored or
// shown, what of it is said aloud, whether it is nothing but roleplay, and when a speaker's roleplay is
// dropped because it keeps repeating. One place for the rules, so that the replies, the speech queue,
// the phone's texts and the in-game UI's lines agree.
#include <string>
#include <string_view>

#include "program/npcs/npc.h"

namespace corvane::speech {

// The text with its stars tidied: a run of stars becomes one, an empty pair a space, an odd last star
// goes, the blanks just inside a pair go, and white space is folded. A text without a star comes back
// unchanged, white space and all. Pure; any task.
std::string normalizeRP(std::string_view text);

// The text split at runs of white space (ASCII and Unicode spaces), joined by single blanks.
std::string foldSpace(std::string_view text);

// What is said aloud: the tidied text without its roleplay runs (a star, 1 to 240 characters that are
// not stars, a star) and without any star left over, white space folded. Pure; any task.
std::string spokenPart(std::string_view text);

// Whether the text holds a star and nothing but roleplay runs, blanks and the marks . , ! ? - besides.
// A run of more than 240 characters between stars is no roleplay run. Pure; any task.
bool roleplayOnly(std::string_view text);

// The line as the speaker will say and show it: tidied, and without its roleplay runs when the
// speaker's own last two lines in its history both had stars (a line that is only roleplay keeps it).
// Pure; any task.
std::string capRoleplay(std::string_view text, const npcs::NPC& npc);

}  // namespace corvane::speech
