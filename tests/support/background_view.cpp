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
}  // namespace

std::optional<std::vector<Duration>> parkedPieces(Program& program, const ManualClock& clock) {
  const auto pools = poolsOf(program);
  auto accepted = [&] {
    std::uint64_t n = 0;
    for (const auto* pool : pools) n += pool->accepted();
    return n;
  };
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
  if (accepted() != before) return std::nullopt;
  std::sort(due.begin(), due.end());
  return due;
}

bool backgroundIdle(Program& program) {
  const auto pools = poolsOf(program);
  std::uint64_t before = 0, after = 0;
  for (const auto* pool : pools) before += pool->accepted();
  for (const auto* pool : pools)
    if (pool->queued() != 0 || pool->running() != 0) return false;
  for (const auto* pool : pools) after += pool->accepted();
  return before == after;
}

std::string describeBackground(Program& program, const ManualClock& clock) {
  std::string out;
  const auto pools = poolsOf(program);
  for (const auto* pool : pools) {
    out += pool->name() + ": " + std::to_string(pool->queued()) + " queued, running:";
    for (const auto& thread : pool->runningThreads()) {
      auto in = clock.dueIn(thread);
      out += in ? " asleep " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*in).count()) + "ms,"
                : " at work,";
    }
    out += "\n";
  }
  return out;
}

bool backgroundQuiet(Program& program, const ManualClock& clock, std::initializer_list<std::thread::id> tasks) {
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
  return ::testing::AssertionFailure() << "the background never went quiet:\n" << describeBackground(program, clock);
}

bool WatchedTask::parked(const ManualClock& clock) const {
  auto id = thread();
  return id != std::thread::id{} && clock.parked(id);
}

WatchedTask startWatchedTask(Program& program, std::string_view name, std::function<void(std::stop_token)> run) {
  WatchedTask task;
  program.startTask(name, [id = task.id_, run = std::move(run)](std::stop_token stop) {
    id->store(std::this_thread::get_id());
    run(stop);
  });
  return task;
}

WatchedThread::WatchedThread(std::function<void()> work)
    : thread_([this, work = std::move(work)] {
        work();
        done_.store(true);
      }),
      id_(thread_.get_id()) {}

}  // namespace corvane::test
