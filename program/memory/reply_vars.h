#pragma once
// The memory half of a reply's prompt variables: what the speaker remembers, whom they know, what they
// know of the player and what they thought lately. Any task.
#include <string>
#include <string_view>

#include "program/base/jsonfields.h"

namespace corvane::memory {

// An object under the variables' UpperCamel names (PersistentMemories, Recalled, Lately, Relations,
// PlayerBio, RecentThoughts). Nothing is recalled in a fight.
Json replyVariables(std::string_view speaker, const std::string& trigger, bool fighting);

}  // namespace corvane::memory
