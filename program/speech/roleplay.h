#pragma once
// Roleplay between stars in a line (*leans in*): how a line's stars are tidied before it is stored or
// shown. One place for the rule, so that the phone's texts and the in-game UI's lines agree.
#include <string>
#include <string_view>

namespace corvane::speech {

// The text with its stars tidied: a run of stars becomes one, an empty pair a space, an odd last star
// goes, the blanks just inside a pair go, and white space is folded. A text without a star comes back
// unchanged, white space and all. Pure; any task.
std::string normalizeRP(std::string_view text);

// The text split at runs of white space (ASCII and Unicode spaces), joined by single blanks.
std::string foldSpace(std::string_view text);

}  // namespace corvane::speech
