#pragma once
// Waiting on a condition in tests: polls with a generous real-time limit instead of sleeping blindly.
#include <chrono>
#include <functional>

namespace corvane::test {

// True as soon as condition holds; false when it still does not after timeout (real time).
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace corvane::test
