// The home of jobs under many starters at once: jobs that start jobs, readers of its counts, and a stop
// that comes while starts go on. Run under the thread sanitizer too.
#include "program/base/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "program/base/program.h"
#include "tests/support/wait.h"

namespace corvane {
namespace {

TEST(JobsConcurrent, ManyStartersReadersAndAStopLoseNoJobAndLeaveNoThread) {
  constexpr int kStarters = 8, kEach = 200;
  std::atomic<int> asked{0}, accepted{0}, ran{0}, children{0}, childRan{0};
  std::atomic<bool> reading{true};
  {
    Program program(ProgramLimits{.jobs = 64});
    std::vector<std::jthread> starters;
    for (int s = 0; s < kStarters; ++s)
      starters.emplace_back([&] {
        for (int i = 0; i < kEach; ++i) {
          ++asked;
          auto started = startJob("parent", [&, i](std::stop_token stop) {
            ++ran;
            // A job may start another; the child is refused or runs like any job.
            if (startJob("child", [&](std::stop_token) { ++childRan; })) ++children;
            if (i % 7 == 0) clock().sleepFor(std::chrono::milliseconds(2), stop);
          });
          if (started) ++accepted;
        }
      });
    std::jthread reader([&] {
      while (reading) {
        auto& jobs = program.jobs();
        const int running = jobs.running();
        EXPECT_GE(running, 0);
        EXPECT_LE(running, 64);
        EXPECT_LE(static_cast<int>(jobs.runningThreads().size()), 64);
        (void)workStatus();
      }
    });
    starters.clear();  // joins: every start has answered
    ASSERT_TRUE(test::waitUntil([&] { return ran == accepted; }));
    // A stop while a second wave of starts runs: each start either ran or was refused, none hangs.
    std::atomic<int> late{0}, lateRan{0};
    std::jthread wave([&] {
      for (int i = 0; i < 500; ++i)
        if (startJob("late", [&](std::stop_token) { ++lateRan; })) ++late;
    });
    program.stop();
    wave.join();
    reading = false;
    reader.join();
    EXPECT_EQ(program.jobs().threads(), 0);
    EXPECT_EQ(program.jobs().running(), 0);
    EXPECT_EQ(lateRan, late) << "a job that started was joined after it ran";
    EXPECT_EQ(childRan, children);
    EXPECT_EQ(program.jobs().started() + program.jobs().refused(),
              static_cast<std::uint64_t>(asked + (ran.load()) + 500));
  }
  EXPECT_EQ(ran, accepted);
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace corvane
