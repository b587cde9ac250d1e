#pragma once
// A memory line that keeps every older line: the lines a new friend starts with are never trimmed.
#include <string_view>

namespace corvane::npcs {

// addMemory's stamped line, without dropping the oldest beyond the last 60.
void addMemoryUntrimmed(std::string_view id, std::string_view text);

}  // namespace corvane::npcs
