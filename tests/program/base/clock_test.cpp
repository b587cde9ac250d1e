/*
 * Steps a hand-driven clock through sleeps and a queue time-out, then checks that the seeded
 * random source repeats and keeps to its bounds. Each clock test parks a thread on the installed
 * clock, waits until the clock counts that sleeper, and only then advances time or asks for a
 * stop. Advancing sooner could start the relative wait from the later time, so it would not end
 * when the test expects.
 */
#include "program/base/clock.h"

#include <gtest/gtest.h>

#include <limits>

#include <atomic>
#include <thread>

#include "program/base/bounded_queue.h"
#include "program/base/random.h"
#include "tests/support/wait.h"

namespace corvane {
namespace {

// Declared first in each test, so threads declared later are joined while the clock still exists.
// The destructor body uninstalls the clock before the member is destroyed.
struct ManualClockScope {
  ManualClock manual;
  ManualClockScope() { setClock(&manual); }
  ~ManualClockScope() { setClock(nullptr); }
};

TEST(ManualClock, SleepEndsOnlyWhenTimeIsAdvanced) {
  ManualClockScope scope;
  std::atomic<bool> woke{false};
  std::jthread sleeper([&] {
    clock().sleepFor(std::chrono::minutes(10));
    woke = true;
  });
  ASSERT_TRUE(test::waitUntil([&] { return scope.manual.sleepers() == 1; }));
  scope.manual.advance(std::chrono::minutes(9));
  EXPECT_FALSE(woke.load());
  EXPECT_EQ(scope.manual.sleepers(), 1);
  // 9 + 1 minutes reach the 10 asked for; the earlier step left one minute to go.
  scope.manual.advance(std::chrono::minutes(1));
  // Woken but maybe not running yet: it is no longer parked, so a test stepping time waits for it.
  EXPECT_EQ(scope.manual.sleepers(), 0);
  EXPECT_TRUE(test::waitUntil([&] { return woke.load(); }));
}

TEST(ManualClock, SleepEndsEarlyOnStop) {
  ManualClockScope scope;
  // -1 means the sleep has not returned; false from a stopped sleep is stored as 0.
  std::atomic<int> result{-1};
  std::jthread sleeper([&](std::stop_token stop) { result = clock().sleepFor(std::chrono::hours(1), stop); });
  ASSERT_TRUE(test::waitUntil([&] { return scope.manual.sleepers() == 1; }));
  sleeper.request_stop();
  EXPECT_TRUE(test::waitUntil([&] { return result.load() == 0; }));
}

TEST(ManualClock, QueueTimeOutFollowsTheInjectedClock) {
  ManualClockScope scope;
  BoundedQueue<int> q(1);
  // -1 is still waiting, 0 timed out, 1 got an item; nothing is ever pushed.
  std::atomic<int> outcome{-1};
  std::jthread waiter([&] { outcome = q.popFor(std::chrono::seconds(3)).has_value() ? 1 : 0; });
  ASSERT_TRUE(test::waitUntil([&] { return scope.manual.sleepers() == 1; }));
  EXPECT_EQ(outcome.load(), -1);
  scope.manual.advance(std::chrono::seconds(3));
  EXPECT_TRUE(test::waitUntil([&] { return outcome.load() == 0; }));
}

TEST(Random, SeededSourceRepeatsAndStaysInRange) {
  SeededRandom a(42), b(42);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next(), b.next());
  setRandom(&a);
  for (int i = 0; i < 1000; ++i) {
    auto v = randomBetween(-3, 3);
    EXPECT_GE(v, -3);
    EXPECT_LE(v, 3);
    double u = randomUnit();
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
  EXPECT_EQ(randomBelow(0), 0u);
  // Spans wider than the largest integer (signed overflow before).
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min(), kMax = std::numeric_limits<std::int64_t>::max();
  // From -1 to the maximum the distance is already 2^63, one more than the signed type holds.
  bool negative = false, positive = false;
  for (int i = 0; i < 200; ++i) {
    auto v = randomBetween(kMin, kMax);
    negative = negative || v < 0;
    positive = positive || v > 0;
    EXPECT_GE(randomBetween(-1, kMax), -1);
  }
  EXPECT_TRUE(negative && positive);
  EXPECT_EQ(randomBetween(kMax, kMax), kMax);
  // The installed pointer refers to a local, so it must be cleared before the test returns.
  setRandom(nullptr);
}

}  // namespace
}  // namespace corvane
