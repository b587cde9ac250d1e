#pragma once
// The program's background work as a test on a manual clock sees it. Each piece is asked by its thread:
// a count of all sleepers on the clock would let another of the program's sleepers (the game link's
// watchdog, a task that comes and goes) stand in for a piece still at work.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "program/base/clock.h"
#include "program/base/program.h"

namespace corvane::test {

// A task the test starts, whose thread it can ask the clock about.
class WatchedTask {
 public:
  // The task's thread, once it runs (a default id before).
  std::thread::id thread() const { return id_->load(); }
  // True once the task sleeps on the clock.
  bool parked(const ManualClock& clock) const;

 private:
  friend WatchedTask startWatchedTask(Program&, std::string_view, std::function<void(std::stop_token)>);
  std::shared_ptr<std::atomic<std::thread::id>> id_ = std::make_shared<std::atomic<std::thread::id>>();
};
// Starts run as one of the program's tasks (Program::startTask) and watches its thread.
WatchedTask startWatchedTask(Program& program, std::string_view name, std::function<void(std::stop_token)> run);

// Work the test runs on a thread of its own while it moves the clock (a call that waits on the clock,
// say), whose thread it can ask the clock about. Joined when it goes.
class WatchedThread {
 public:
  explicit WatchedThread(std::function<void()> work);
  WatchedThread(const WatchedThread&) = delete;
  WatchedThread& operator=(const WatchedThread&) = delete;
  std::thread::id thread() const { return id_; }
  // True once the work has returned.
  bool done() const { return done_.load(); }
  // True while the work sleeps on the clock.
  bool parked(const ManualClock& clock) const { return clock.parked(id_); }
  void join() { thread_.join(); }

 private:
  std::atomic<bool> done_{false};
  std::jthread thread_;  // after done_, which it sets
  std::thread::id id_;
};

// When each running background piece (the shared pool's, the lanes' and each running job) wakes, soonest
// first; nothing while a piece is queued or at work, or while work moved between pools as they were
// looked at.
std::optional<std::vector<Duration>> parkedPieces(Program& program, const ManualClock& clock);

// When each running job asleep on the clock wakes, soonest first (jobs at work are left out): lets a
// test tell work that waits as a job from work that waits in a shared worker.
std::vector<Duration> jobsDueIn(Program& program, const ManualClock& clock);

// What each pool holds, for a failed check's message: "background: 1 queued, running: asleep 2000ms, at work".
std::string describeBackground(Program& program, const ManualClock& clock);

// True when nothing is queued or running in the shared pool or a lane, no job runs (and no work moved
// between them as they were looked at).
bool backgroundIdle(Program& program);

// True when the background is quiet (as parkedPieces) and each of tasks sleeps on the clock too. The
// tasks' threads are read at the call: call it inside the wait.
bool backgroundQuiet(Program& program, const ManualClock& clock, std::initializer_list<std::thread::id> tasks = {});
// Waits (real time, generous) until the background is quiet and each of tasks sleeps on the clock; the
// failure names what each pool holds.
::testing::AssertionResult waitBackgroundQuiet(
    Program& program, const ManualClock& clock,
    std::initializer_list<std::reference_wrapper<const WatchedTask>> tasks = {});

// Waits (real time, generous) until the background is quiet, each of tasks sleeps on the clock, and for
// each of times a running piece wakes exactly that long from now.
bool waitForPiecesDueIn(Program& program, const ManualClock& clock, std::initializer_list<Duration> times,
                        std::initializer_list<std::reference_wrapper<const WatchedTask>> tasks = {});

}  // namespace corvane::test
