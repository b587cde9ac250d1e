#pragma once
// The manual clock a test program installs (setClock(&testClock())) to run program time by hand. One for
// the whole test program, never one per test: tasks a test started may still wait on it after the test
// ended, until they are stopped and joined.
#include "program/base/clock.h"

namespace corvane::test {

inline ManualClock& testClock() {
  static ManualClock clock;
  return clock;
}

}  // namespace corvane::test
