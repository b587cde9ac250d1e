#pragma once
// The speech-style translator's model role: the rewrite of a line in a person's speech style, asked of
// the model the user picks for it.
#include <string_view>

namespace corvane::ai {

inline constexpr std::string_view kTranslatorRole = "UniversalTranslator";

}  // namespace corvane::ai
