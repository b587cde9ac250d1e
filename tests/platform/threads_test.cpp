#include "platform/threads.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace corvane::platform {

// Not inlined and not local to this file, so that the frame shows in the dump under its own name.
[[gnu::noinline]] void parkedInAKnownPlace(std::mutex& m, std::condition_variable& cv, bool& parked, bool& go) {
  std::unique_lock lock(m);
  parked = true;
  cv.notify_all();
  cv.wait(lock, [&] { return go; });
}

namespace {

TEST(Threads, DumpShowsEveryThreadWithItsFrames) {
  std::mutex m;
  std::condition_variable cv;
  bool parked = false, go = false;
  std::thread worker([&] {
    nameThisThread("parkedWorker");
    parkedInAKnownPlace(m, cv, parked, go);
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return parked; });
  }
  std::string dump = dumpThreadStacks(65'536);
  {
    std::lock_guard lock(m);
    go = true;
  }
  cv.notify_all();
  worker.join();
  EXPECT_NE(dump.find("(parkedWorker)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("parkedInAKnownPlace"), std::string::npos) << dump;
  EXPECT_NE(dump.find("[dumping]"), std::string::npos) << dump;
}

TEST(Threads, DumpIsCutAtTheLimit) {
  EXPECT_LE(dumpThreadStacks(100).size(), 100u);
  EXPECT_FALSE(dumpThreadStacks(100).empty());
}

// Spins until the calling thread has used `amount` of processor time, or a generous wall deadline passes.
bool spinFor(std::chrono::nanoseconds amount) {
  const auto started = thisThreadCpuTime();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (thisThreadCpuTime() - started < amount)
    if (std::chrono::steady_clock::now() > deadline) return false;
  return true;
}

// The time is the calling thread's own: it grows while the thread runs, and another thread's running
// does not add to it while it waits.
TEST(Threads, ProcessorTimeIsTheCallingThreadsOwn) {
  using namespace std::chrono_literals;
  ASSERT_TRUE(spinFor(20ms)) << "the processor time did not grow while the thread ran";
  std::mutex m;
  std::condition_variable cv;
  bool parked = false, go = false;
  std::chrono::nanoseconds waiterUsed{};
  std::thread waiter([&] {
    const auto before = thisThreadCpuTime();
    std::unique_lock lock(m);
    parked = true;
    cv.notify_all();
    cv.wait(lock, [&] { return go; });
    waiterUsed = thisThreadCpuTime() - before;
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return parked; });
  }
  EXPECT_TRUE(spinFor(100ms));
  {
    std::lock_guard lock(m);
    go = true;
  }
  cv.notify_all();
  waiter.join();
  EXPECT_LT(waiterUsed, 50ms);
}

}  // namespace
}  // namespace corvane::platform
