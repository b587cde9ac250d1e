#include "program/base/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "program/base/clock.h"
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
  for (const auto& line : recentLog())
    logged += line.find("background work flood dropped: the queue of 16 is full") != std::string::npos;
  EXPECT_EQ(logged, 1) << "logged once, however many are dropped";

  gate.release();
  ASSERT_TRUE(test::waitUntil([&] { return gate.finished == 20; }));
  EXPECT_TRUE(
      test::waitUntil([&] { return program.background().running() == 0 && program.background().queued() == 0; }));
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

// A lane's sender that must not lose its work waits for room instead of dropping it; only a wait that
// runs out drops (counted and logged), and a stop ends the wait at once.
TEST(Background, ASenderThatWaitsForRoomLosesNothingUntilItsTimeRunsOut) {
  ManualClock manual;
  setClock(&manual);
  struct Restore {
    ~Restore() { setClock(nullptr); }
  } restore;
  Program program;
  auto& lane = program.lane(Lane::Records);
  Gate gate;
  ASSERT_TRUE(lane.submit("hold", gate.work()));
  ASSERT_TRUE(test::waitUntil([&] { return gate.entered == 1; }));
  std::atomic<int> ran{0};
  auto fill = [&] {
    while (lane.queued() < lane.capacity()) ASSERT_TRUE(lane.submit("fill", [&](std::stop_token) { ++ran; }));
  };
  fill();
  std::atomic<int> answered{0}, taken{0};
  auto send = [&](std::string_view name) {
    return std::jthread([&, name] {
      taken += keepInLane(
                   Lane::Records, name, [&](std::stop_token) { ++ran; }, std::chrono::hours(1))
                   ? 1
                   : 0;
      ++answered;
    });
  };

  // Room comes before the time is up: taken, nothing dropped.
  std::jthread first = send("waiting");
  ASSERT_TRUE(test::waitUntil([&] { return manual.sleepers() == 1; }));
  EXPECT_EQ(answered, 0);
  gate.release();
  first.join();
  EXPECT_EQ(taken, 1);
  ASSERT_TRUE(test::waitUntil([&] { return backgroundIdle(); }));
  EXPECT_EQ(ran, static_cast<int>(lane.capacity()) + 1);
  EXPECT_EQ(lane.dropped(), 0u);

  // The time runs out with the lane still full: dropped, counted and logged.
  Gate second;
  ASSERT_TRUE(lane.submit("hold", second.work()));
  ASSERT_TRUE(test::waitUntil([&] { return second.entered == 1; }));
  fill();
  std::jthread late = send("late");
  ASSERT_TRUE(test::waitUntil([&] { return manual.sleepers() == 1; }));
  manual.advance(std::chrono::hours(1) + std::chrono::seconds(1));
  late.join();
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(lane.dropped(), 1u);
  int logged = 0;
  for (const auto& line : recentLog()) logged += line.find("records work late dropped") != std::string::npos;
  EXPECT_EQ(logged, 1);

  // A stop lets a waiting sender go at once, refused but not counted as a drop.
  std::jthread stopped = send("stopped");
  ASSERT_TRUE(test::waitUntil([&] { return manual.sleepers() == 1; }));
  program.stop();
  stopped.join();
  EXPECT_EQ(answered, 3);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(lane.dropped(), 1u);
}

}  // namespace
}  // namespace corvane
