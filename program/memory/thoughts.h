#pragma once
// Inner thoughts: the thought the reply's parse cut out of what is said (its "THOUGHT:" lines), kept in
// the person's record, shown in the feed, stored as small memories and given back in the next prompts.
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"

namespace corvane::memory {

// An inner thought without slang, cleaned for keeping.
std::string plainThought(std::string_view thought);
// Keeps a thought (cleaned) with the line said and its target: the record, the feed, a small memory.
void keepThought(std::string_view who, std::string_view thought, std::string_view said, std::string_view to);
std::vector<std::string> thoughtsText(std::string_view who, int n);
std::string agoText(Duration d);

}  // namespace corvane::memory
