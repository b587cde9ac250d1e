#include "platform/threads.h"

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

}  // namespace
}  // namespace corvane::platform
