/*
 * Polls a condition about every 2 ms against a steady-clock deadline.
 */
#include "tests/support/wait.h"

#include <thread>

namespace corvane::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tried before the deadline, so even a zero timeout tests it once.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace corvane::test
