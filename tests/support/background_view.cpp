/*
 * Tells a test whether the program's background work has come to rest on the manual clock. The
 * pools and jobs keep running while they are looked at one after another, so the checks for quiet
 * and idle read the count of accepted work before and after, and discard a look during which it
 * changed. The waiting functions repeat such looks until one holds or the wait gives up. Watched
 * tasks and threads supply the thread ids that the clock is asked about.
 */
#include "tests/support/background_view.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "tests/support/wait.h"

namespace corvane::test {

namespace {
// The shared pool and the lanes.
std::array<BackgroundPool*, 4> poolsOf(Program& program) {
  return {&program.background(), &program.lane(Lane::Records), &program.lane(Lane::ModelWork),
          &program.lane(Lane::PlayerLines)};
}

// Work taken by every pool and started as a job: work handed on as they are looked at shows in it.
std::uint64_t acceptedOf(Program& program) {
  std::uint64_t n = program.jobs().started();
  for (const auto* pool : poolsOf(program)) n += pool->accepted();
  return n;
}
}  // namespace

// An empty list is a success and means that nothing runs; nullopt means that something is still
// moving.
std::optional<std::vector<Duration>> parkedPieces(Program& program, const ManualClock& clock) {
  const auto pools = poolsOf(program);
  auto accepted = [&] { return acceptedOf(program); };
  // Work handed on from one pool to another while they are looked at shows in the count of accepted.
  const std::uint64_t before = accepted();
  std::vector<Duration> due;
  for (const auto* pool : pools) {
    if (pool->queued() != 0) return std::nullopt;
    for (const auto& thread : pool->runningThreads()) {
      auto in = clock.dueIn(thread);
      if (!in) return std::nullopt;
      due.push_back(*in);
    }
  }
  // A job is counted as a running piece: asleep on the clock it is quiet, at work it is not.
  for (const auto& thread : program.jobs().runningThreads()) {
    auto in = clock.dueIn(thread);
    if (!in) return std::nullopt;
    due.push_back(*in);
  }
  // Say the first pool is seen empty, then a piece in the second hands it work and falls asleep:
  // both looked quiet, but the count went from 7 to 8, so the look is void.
  if (accepted() != before) return std::nullopt;
  std::sort(due.begin(), due.end());
  return due;
}

std::vector<Duration> jobsDueIn(Program& program, const ManualClock& clock) {
  std::vector<Duration> due;
  for (const auto& thread : program.jobs().runningThreads())
    if (auto in = clock.dueIn(thread)) due.push_back(*in);
  std::sort(due.begin(), due.end());
  return due;
}

// Stricter than parkedPieces: a piece asleep on the clock still counts as running here.
bool backgroundIdle(Program& program) {
  const std::uint64_t before = acceptedOf(program);
  for (const auto* pool : poolsOf(program))
    if (pool->queued() != 0 || pool->running() != 0) return false;
  if (program.jobs().running() != 0) return false;
  return acceptedOf(program) == before;
}

std::string describeBackground(Program& program, const ManualClock& clock) {
  std::string out;
  auto threads = [&](const std::vector<std::thread::id>& running) {
    for (const auto& thread : running) {
      auto in = clock.dueIn(thread);
      out +=
          in ? " asleep " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*in).count()) + "ms,"
             : " at work,";
    }
    out += "\n";
  };
  for (const auto* pool : poolsOf(program)) {
    out += pool->name() + ": " + std::to_string(pool->queued()) + " queued, running:";
    threads(pool->runningThreads());
  }
  out += "jobs: running:";
  threads(program.jobs().runningThreads());
  return out;
}

bool backgroundQuiet(Program& program, const ManualClock& clock, std::initializer_list<std::thread::id> tasks) {
  // A default id belongs to a task that has not started yet, so it counts as not quiet.
  for (auto task : tasks)
    if (task == std::thread::id{} || !clock.parked(task)) return false;
  return parkedPieces(program, clock).has_value();
}

bool waitForPiecesDueIn(Program& program, const ManualClock& clock, std::initializer_list<Duration> times,
                        std::initializer_list<std::reference_wrapper<const WatchedTask>> tasks) {
  return waitUntil([&] {
    for (const WatchedTask& task : tasks)
      if (!task.parked(clock)) return false;
    auto due = parkedPieces(program, clock);
    if (!due) return false;
    // Each time needs a piece of its own.
    for (Duration d : times) {
      auto it = std::find(due->begin(), due->end(), d);
      if (it == due->end()) return false;
      // With times of 2 s and 2 s against pieces due in 2 s and 5 s, the first takes the only
      // match and the second fails. Pieces that no time asks for, such as the 5 s one, do not
      // matter.
      due->erase(it);
    }
    return true;
  });
}

::testing::AssertionResult waitBackgroundQuiet(Program& program, const ManualClock& clock,
                                               std::initializer_list<std::reference_wrapper<const WatchedTask>> tasks) {
  auto quiet = [&] {
    for (const WatchedTask& task : tasks)
      if (!task.parked(clock)) return false;
    return parkedPieces(program, clock).has_value();
  };
  if (waitUntil(quiet)) return ::testing::AssertionSuccess();
  // The pools are looked at afresh after the time-out, so the message may differ from what the
  // last try saw.
  return ::testing::AssertionFailure() << "the background never went quiet:\n" << describeBackground(program, clock);
}

bool WatchedTask::parked(const ManualClock& clock) const {
  // Read once, so that both conditions judge the same id even if the task starts in between.
  auto id = thread();
  return id != std::thread::id{} && clock.parked(id);
}

WatchedTask startWatchedTask(Program& program, std::string_view name, std::function<void(std::stop_token)> run) {
  WatchedTask task;
  // The task shares ownership of the id, so it can store it even when the returned handle is
  // already gone.
  program.startTask(name, [id = task.id_, run = std::move(run)](std::stop_token stop) {
    id->store(std::this_thread::get_id());
    run(stop);
  });
  return task;
}

// The id is copied at construction because thread_ reports a default id once joined. The thread
// uses this object's done_, which is why the object cannot be copied.
WatchedThread::WatchedThread(std::function<void()> work)
    : thread_([this, work = std::move(work)] {
        work();
        done_.store(true);
      }),
      id_(thread_.get_id()) {}

}  // namespace corvane::test
