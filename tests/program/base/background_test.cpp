#include "program/base/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "program/base/log.h"
#include "program/base/program.h"
#include "tests/support/wait.h"

namespace corvane {
namespace {

// Threads of this process, as the system counts them.
int processThreads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  return -1;
}

// Work that waits until released (or the pool stops).
struct Gate {
  std::mutex m;
  std::condition_variable_any cv;
  bool open = false;
  std::atomic<int> entered{0}, finished{0};

  BackgroundWork work() {
    return [this](std::stop_token stop) {
      ++entered;
      std::unique_lock lock(m);
      cv.wait(lock, stop, [&] { return open; });
      ++finished;
    };
  }
  void release() {
    {
      std::lock_guard lock(m);
      open = true;
    }
    cv.notify_all();
  }
};

TEST(Background, AFloodKeepsTheThreadsBoundedAndCountsWhatIsDropped) {
  Program program(ProgramLimits{.backgroundWorkers = 4, .backgroundQueue = 16});
  Gate gate;
  int before = processThreads();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(runInBackground("flood", gate.work()));
  ASSERT_TRUE(test::waitUntil([&] { return gate.entered == 4; }));
  int accepted = 0;
  for (int i = 0; i < 1000; ++i) accepted += runInBackground("flood", gate.work()) ? 1 : 0;
  EXPECT_EQ(program.background().threads(), 4);
  EXPECT_LE(processThreads() - before, 4);
  // Four running and sixteen queued: what found the queue full was dropped and counted.
  EXPECT_EQ(accepted, 16);
  EXPECT_EQ(program.background().dropped(), 1000u - 16u);
  int logged = 0;
  for (const auto& line : recentLog()) logged += line.find("background work flood dropped: the queue of 16 is full") != std::string::npos;
  EXPECT_EQ(logged, 1) << "logged once, however many are dropped";

  gate.release();
  ASSERT_TRUE(test::waitUntil([&] { return gate.finished == 20; }));
  EXPECT_TRUE(test::waitUntil([&] { return program.background().running() == 0 && program.background().queued() == 0; }));
}

TEST(Background, StoppingSignalsRunningWorkAndDropsTheQueue) {
  Gate gate;
  std::atomic<int> ran{0};
  {
    Program program(ProgramLimits{.backgroundWorkers = 1, .backgroundQueue = 8});
    runInBackground("waits", gate.work());
    runInBackground("queued", [&](std::stop_token) { ++ran; });
    ASSERT_TRUE(test::waitUntil([&] { return gate.entered == 1; }));
    program.stop();  // returns once the waiting piece has seen its stop token
    EXPECT_FALSE(runInBackground("late", [&](std::stop_token) { ++ran; }));
  }
  EXPECT_EQ(gate.finished, 1);
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace corvane
