#include "program/base/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "tests/support/background_view.h"
#include "tests/support/wait.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

struct ManualClockScope {
  ManualClock manual;
  ManualClockScope() { setClock(&manual); }
  ~ManualClockScope() { setClock(nullptr); }
};

int logged(std::string_view text) {
  int n = 0;
  for (const auto& line : recentLog()) n += line.find(text) != std::string::npos;
  return n;
}

// Work that waits until released (or its stop token is signalled).
struct Gate {
  std::mutex m;
  std::condition_variable_any cv;
  bool open = false;
  std::atomic<int> entered{0}, finished{0}, stopped{0};

  BackgroundWork work() {
    return [this](std::stop_token stop) {
      ++entered;
      std::unique_lock lock(m);
      cv.wait(lock, stop, [&] { return open; });
      if (stop.stop_requested()) ++stopped;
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

// A hundred jobs asleep on the clock hold none of the pool's two workers: short work still runs at once,
// and the test's view of the background counts each job as a sleeper of its own.
TEST(Jobs, WaitingJobsCostNoSharedWorker) {
  ManualClockScope scope;
  Program program(ProgramLimits{.backgroundWorkers = 2, .backgroundQueue = 4});
  std::atomic<int> woke{0};
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(startJob("watch", [&](std::stop_token stop) {
      if (clock().sleepFor(10min, stop)) ++woke;
    }));
  auto due = [&] { return test::parkedPieces(program, scope.manual); };
  ASSERT_TRUE(test::waitUntil([&] { return due() && due()->size() == 100; }))
      << test::describeBackground(program, scope.manual);
  EXPECT_EQ(program.jobs().running(), 100);
  EXPECT_FALSE(test::backgroundIdle(program));

  std::atomic<bool> ran{false};
  ASSERT_TRUE(runInBackground("short", [&](std::stop_token) { ran = true; }));
  EXPECT_TRUE(test::waitUntil([&] { return ran.load(); }));

  scope.manual.advance(10min);
  ASSERT_TRUE(test::waitUntil([&] { return woke == 100; }));
  ASSERT_TRUE(test::waitUntil([&] { return program.jobs().running() == 0; }));
  EXPECT_TRUE(test::backgroundIdle(program));
  // The finished threads are joined by the next start, not left behind.
  ASSERT_TRUE(startJob("one more", [](std::stop_token) {}));
  EXPECT_LE(program.jobs().threads(), 1);
  EXPECT_EQ(program.jobs().refused(), 0u);
}

// A full home refuses with the sentence its caller passes on, counts every refusal and logs one line per
// run of them; a stop signals the running jobs and refuses every later start.
TEST(Jobs, AFullHomeOrAStoppingProgramRefusesAndSaysWhy) {
  Gate gate;
  {
    Program program(ProgramLimits{.jobs = 3});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(startJob("held", gate.work()));
    ASSERT_TRUE(test::waitUntil([&] { return gate.entered == 3; }));
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i) {
      auto refused = startJob("overflow", [&](std::stop_token) { ++ran; });
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().message, kJobsFull);
    }
    EXPECT_EQ(program.jobs().refused(), 5u);
    EXPECT_EQ(logged("jobs: overflow refused: the home of 3 jobs is full"), 1) << "one line for the run of refusals";
    const auto status = workStatus();
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back().name, "jobs");
    EXPECT_EQ(status.back().running, 3);
    EXPECT_EQ(status.back().dropped, 5u);

    program.requestStop();  // as the entry does when the game closes or a signal comes
    ASSERT_TRUE(test::waitUntil([&] { return gate.finished == 3; }));
    EXPECT_EQ(gate.stopped, 3) << "each job saw its stop token";
    auto late = startJob("late", [&](std::stop_token) { ++ran; });
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, kJobsStopping);
    program.stop();
    EXPECT_EQ(program.jobs().threads(), 0);
    EXPECT_EQ(ran, 0);
  }
}

// A delayed step runs once its time has come on the clock, on a job (never in a shared worker), and not
// at all when the program stops first.
TEST(Jobs, ADelayedStepRunsWhenItsTimeComesOrNotAtAll) {
  ManualClockScope scope;
  Program program(ProgramLimits{.backgroundWorkers = 1});
  std::atomic<int> ran{0}, cancelled{0};
  ASSERT_TRUE(afterDelay("reaction", 700ms, [&] { ++ran; }));
  ASSERT_TRUE(test::waitForPiecesDueIn(program, scope.manual, {700ms}));
  EXPECT_EQ(program.background().running(), 0);
  scope.manual.advance(699ms);
  ASSERT_TRUE(test::waitForPiecesDueIn(program, scope.manual, {1ms}));
  EXPECT_EQ(ran, 0);
  scope.manual.advance(1ms);
  ASSERT_TRUE(test::waitUntil([&] { return ran == 1; }));

  ASSERT_TRUE(afterDelay("never", 5s, [&] { ++cancelled; }));
  ASSERT_TRUE(test::waitForPiecesDueIn(program, scope.manual, {5s}));
  program.stop();
  scope.manual.advance(5s);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(ran, 1);
}

// The pool's contract: a piece whose waits on the clock add up past the bound is named in the log once
// (and reported to the test programs' check); a piece within it, or a job waiting for minutes, is not.
TEST(Jobs, APieceThatWaitsPastTheBoundInASharedWorkerIsNamed) {
  ManualClockScope scope;
  Program program(ProgramLimits{.backgroundWorkers = 2});
  (void)takeLongWaitReports();
  auto piece = [&](std::string_view name, int waits) {
    std::atomic<bool> done{false};
    EXPECT_TRUE(runInBackground(name, [&, waits](std::stop_token stop) {
      for (int i = 0; i < waits; ++i) clock().sleepFor(2s, stop);
      done = true;
    }));
    while (!done) {
      if (test::parkedPieces(program, scope.manual)) scope.manual.advance(2s);
      std::this_thread::yield();
    }
  };
  piece("within", 2);    // 4 s
  piece("too long", 3);  // 6 s
  piece("too long", 3);  // the same name again: one line
  std::atomic<bool> jobDone{false};
  ASSERT_TRUE(startJob("job", [&](std::stop_token stop) {
    clock().sleepFor(30min, stop);
    jobDone = true;
  }));
  ASSERT_TRUE(test::waitForPiecesDueIn(program, scope.manual, {30min}));
  scope.manual.advance(30min);
  ASSERT_TRUE(test::waitUntil([&] { return jobDone.load(); }));

  EXPECT_EQ(logged("\"within\" waited"), 0);
  EXPECT_EQ(logged("\"job\" waited"), 0);
  EXPECT_EQ(logged("background: \"too long\" waited 6.0 s in a shared worker; long work belongs in a job"), 1);
  const auto reports = takeLongWaitReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("\"too long\""), std::string::npos);
}

// A wait on the clock counts what it took, not what it allowed: a command's answer that comes at once
// leaves the piece well within its bound however many it asks for.
TEST(Jobs, AWaitAnsweredEarlyCountsOnlyTheTimeItTook) {
  ManualClockScope scope;
  Program program(ProgramLimits{.backgroundWorkers = 1});
  (void)takeLongWaitReports();
  std::atomic<bool> done{false};
  ASSERT_TRUE(runInBackground("asks often", [&](std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    for (int i = 0; i < 20; ++i) clock().waitFor(lock, cv, 3s, stop, [] { return true; });
    done = true;
  }));
  ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
  EXPECT_TRUE(takeLongWaitReports().empty());
}

}  // namespace
}  // namespace corvane
