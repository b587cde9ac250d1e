// The ends of asynchronous system calls, reported from other threads: each report reaches only its own
// call, also when it comes after its caller stopped waiting and another call has begun.
#include "platform/completions.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(Completions, ALateReportOfAnAbandonedCallIsNotTakenForTheNextOne) {
  Completions calls;
  int first = 1, second = 2;
  const std::uint64_t a = calls.begin();
  EXPECT_FALSE(calls.await(a, 0ms)) << "nothing reported yet: the caller gives up";
  const std::uint64_t b = calls.begin();
  calls.complete(a, &first);  // the system's callback of the call given up on
  EXPECT_NE(a, b);
  calls.complete(b, &second);
  auto got = calls.await(b, 0ms);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, &second);
}

TEST(Completions, TheFirstReportCountsAndWakesTheWaiter) {
  Completions calls;
  int reported = 1, again = 2;
  const std::uint64_t call = calls.begin();
  std::jthread system([&] {
    calls.complete(call, &reported);
    calls.complete(call, &again);
  });
  auto got = calls.await(call, 30s);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, &reported);
  system.join();
  EXPECT_FALSE(calls.await(call, 0ms)) << "a call is awaited once";
}

}  // namespace
}  // namespace corvane::platform
