#pragma once
// Running a piece of a test on a thread with a small stack: what recurses once per character of a long
// text overflows it, as it would on a Windows thread (1 MB by default).
#include <cstddef>
#include <functional>

namespace corvane::test {

inline constexpr std::size_t kWindowsStack = 1u << 20;

// Runs body to its end on a new thread whose stack holds bytes; returns when it has ended.
void runOnStack(std::size_t bytes, const std::function<void()>& body);

}  // namespace corvane::test
