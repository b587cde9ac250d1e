#pragma once
// Regular expressions of outside text (users' trigger patterns), in RE2 syntax. Where RE2 is there the
// match runs in time linear in the text; elsewhere the backend refuses every pattern it cannot run in
// bounded time rather than risk catastrophic backtracking.
#include <string_view>

#include "platform/error.h"

namespace corvane::platform {

// Whether pattern compiles; the compiler's message when it does not.
Result<void> checkRegex(std::string_view pattern);
// Whether pattern matches somewhere in text; the compiler's message when it does not compile.
Result<bool> regexFind(std::string_view pattern, std::string_view text);

}  // namespace corvane::platform
