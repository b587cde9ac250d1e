/*
 * Runs queued pieces of work on a bounded set of threads started on demand. A submit queues the
 * piece under the pool's mutex and wakes a worker, which takes it out, runs it without the lock
 * and then updates the counts that waitIdle watches. While a piece runs, a thread-local record
 * ties it to its pool, so that the waits the clock reports add up per piece. The free functions
 * route work to the pools of the program in force and combine their counters with those of the
 * jobs.
 */
#include "program/base/background.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "platform/threads.h"
#include "program/base/log.h"
#include "program/base/program.h"

namespace corvane {

namespace {

// The piece a worker of this thread runs now, with what it has waited on the clock so far.
struct RunningPiece {
  BackgroundPool* pool = nullptr;
  // Points into the worker's local Piece, so it is valid only until workerLoop clears the record.
  const std::string* name = nullptr;
  Duration waited{0};
  bool reported = false;
};
thread_local RunningPiece runningPiece;

// Whether pool is the shared pool or a lane of the program in force: the pools whose pieces are held to
// kPieceWaitBound (a pool of its own, such as the web server's streams, runs long pieces by design).
bool heldToTheBound(const BackgroundPool* pool) {
  if (!Program::exists()) return false;
  Program& program = Program::current();
  if (&program.background() == pool) return true;
  for (std::size_t i = 0; i < kLanes; ++i)
    if (&program.lane(static_cast<Lane>(i)) == pool) return true;
  return false;
}

std::mutex reportsMutex;  // guards reports
std::vector<std::string> reports;

}  // namespace

void notePieceWait(Duration waited) {
  RunningPiece& piece = runningPiece;
  if (!piece.pool) return;
  piece.waited += waited;
  // Waits of 3 s and 2 s reach exactly 5 s and stay silent; another 0.1 s passes the bound and is
  // reported as 5.1 s. Later waits of the same piece add up but are not reported again.
  if (piece.reported || piece.waited <= kPieceWaitBound) return;
  piece.reported = true;
  piece.pool->noteLongWait(*piece.name, piece.waited);
}

void BackgroundPool::noteLongWait(const std::string& name, Duration waited) {
  {
    std::lock_guard lock(mutex_);
    if (std::ranges::find(longWaiters_, name) != longWaiters_.end()) return;
    longWaiters_.push_back(name);
  }
  const std::string line = fmt::format("{}: \"{}\" waited {:.1f} s in a shared worker; long work belongs in a job",
                                       name_, name, std::chrono::duration<double>(waited).count());
  logf("{}", line);
  // mutex_ is released by now, so the pool's lock and the reports' lock are not held together.
  std::lock_guard lock(reportsMutex);
  reports.push_back(line);
}

std::vector<std::string> takeLongWaitReports() {
  std::lock_guard lock(reportsMutex);
  return std::exchange(reports, {});
}

// A worker count below 1 becomes 1. A queue of 0 is kept as it is, and then no piece is ever
// accepted.
BackgroundPool::BackgroundPool(int workers, std::size_t queue, std::string_view name)
    : name_(name), maxWorkers_(workers < 1 ? 1 : workers), capacity_(queue) {}

BackgroundPool::~BackgroundPool() { stop(); }

// Needs mutex_ held and room already checked. With one idle worker, a first piece makes the queue
// 1 and starts no thread; a second one queued before that worker wakes makes it 2 and starts
// another, if the limit allows.
void BackgroundPool::pushLocked(std::string_view name, BackgroundWork work) {
  queue_.push_back({std::string(name), std::move(work)});
  ++accepted_;
  dropping_ = false;
  // A new worker when the queue holds more than the idle workers will take.
  if (queue_.size() > static_cast<std::size_t>(idle_) && static_cast<int>(workers_.size()) < maxWorkers_)
    workers_.emplace_back([this](std::stop_token stop) { workerLoop(stop); });
  // For workers already waiting; a new one looks at the queue before it waits, so it can't miss
  // the piece.
  ready_.notify_one();
}

// Called with the lock held: counts the drop; the first of a run of drops gets a log line (returned,
// to be written once the lock is released).
std::string BackgroundPool::noteDrop(std::string_view name) {
  ++dropped_;
  if (dropping_) return {};
  dropping_ = true;
  std::string line = fmt::format("{} work {} dropped: the queue of {} is full", name_, name, capacity_);
  // After a run of 3 drops and an accepted piece, the next drop is the fourth and its line ends
  // with "(4 dropped so far)".
  if (dropped_ > 1) line += fmt::format(" ({} dropped so far)", dropped_);
  return line;
}

bool BackgroundPool::submit(std::string_view name, BackgroundWork work) {
  std::string line;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;  // the program is ending: nothing new starts
    if (queue_.size() < capacity_) {
      pushLocked(name, std::move(work));
      return true;
    }
    line = noteDrop(name);
  }
  if (!line.empty()) logf("{}", line);
  return false;
}

bool BackgroundPool::submitFor(std::string_view name, BackgroundWork work, Duration timeout) {
  if (runningPiece.pool == this) return submit(name, std::move(work));
  std::string line;
  {
    std::unique_lock lock(mutex_);
    // The wait releases mutex_, so workers can take pieces and make room. stopping_ is tested
    // first afterwards, because stop() empties the queue and that would pass for room.
    clock().waitFor(lock, room_, timeout, {}, [&] { return stopping_ || queue_.size() < capacity_; });
    if (stopping_) return false;
    if (queue_.size() < capacity_) {
      pushLocked(name, std::move(work));
      return true;
    }
    line = noteDrop(name);
  }
  // noteDrop returns nothing within a run of drops; unlike submit, this still writes a line for
  // each piece.
  logf("{}", line.empty() ? fmt::format("{} work {} dropped after waiting for room", name_, name) : line);
  return false;
}

void BackgroundPool::workerLoop(std::stop_token stop) {
  platform::nameThisThread(name_);
  for (;;) {
    Piece piece;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      ready_.wait(lock, stop, [&] { return !queue_.empty(); });
      --idle_;
      // A stop also ends the wait. The worker then leaves without taking a piece, even if one is
      // queued.
      if (stop.stop_requested()) return;
      piece = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
      runningThreads_.push_back(std::this_thread::get_id());
      room_.notify_one();
    }
    platform::nameThisThread(piece.name);
    runningPiece = RunningPiece{this, &piece.name};
    if (heldToTheBound(this)) watchWaitsOnThisThread(notePieceWait);
    // An exception that left the thread's function would end the process, and the counts below
    // would not be restored.
    try {
      piece.work(stop);
    } catch (const std::exception& e) {
      logf("{} failed: {}", piece.name, e.what());
    } catch (...) {
      logf("{} failed", piece.name);
    }
    // Both are cleared while piece is still alive, since the record holds a pointer to its name.
    watchWaitsOnThisThread(nullptr);
    runningPiece = {};
    {
      std::lock_guard lock(mutex_);
      // Lowered only after the work has returned, so a piece that queues another is still counted
      // while it does so, and waitIdle sees no gap between the two.
      --running_;
      std::erase(runningThreads_, std::this_thread::get_id());
      idleChanged_.notify_all();
    }
    platform::nameThisThread(name_);
  }
}

bool BackgroundPool::waitIdle(Duration timeout) {
  std::unique_lock lock(mutex_);
  return clock().waitFor(lock, idleChanged_, timeout, {},
                         [&] { return stopping_ || (queue_.empty() && running_ == 0); });
}

// The threads are moved out under the lock but joined without it, because a worker needs mutex_ to
// finish its piece. It must not run on one of the pool's own workers, which would then join
// itself.
void BackgroundPool::stop() {
  std::vector<std::jthread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    workers.swap(workers_);
    room_.notify_all();
    idleChanged_.notify_all();
  }
  // All are signalled before the first join, so they wind down side by side.
  for (auto& w : workers) w.request_stop();
  workers.clear();  // joins each
}

int BackgroundPool::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::vector<std::thread::id> BackgroundPool::runningThreads() const {
  std::lock_guard lock(mutex_);
  return runningThreads_;
}

int BackgroundPool::threads() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(workers_.size());
}

std::size_t BackgroundPool::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::uint64_t BackgroundPool::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

std::uint64_t BackgroundPool::accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

bool runInBackground(std::string_view name, BackgroundWork work) {
  return Program::current().background().submit(name, std::move(work));
}

bool runInLane(Lane lane, std::string_view name, BackgroundWork work) {
  return Program::current().lane(lane).submit(name, std::move(work));
}

bool keepInLane(Lane lane, std::string_view name, BackgroundWork work, Duration timeout) {
  return Program::current().lane(lane).submitFor(name, std::move(work), timeout);
}

int backgroundRunning() { return Program::current().background().running(); }

namespace {

// The work accepted so far by every pool, or -1 while any of them has work queued or running.
std::int64_t acceptedWhenIdle(Program& program) {
  std::int64_t total = 0;
  auto look = [&](const BackgroundPool& pool) {
    if (total < 0) return;
    const auto before = pool.accepted();
    // Each getter locks on its own, so a piece could come and go between two of them; the accepted
    // count, read again at the end, shows that.
    if (pool.queued() != 0 || pool.running() != 0 || pool.accepted() != before) total = -1;
    else total += static_cast<std::int64_t>(before);
  };
  look(program.background());
  for (std::size_t i = 0; i < kLanes; ++i) look(program.lane(static_cast<Lane>(i)));
  if (total < 0) return total;
  const auto started = program.jobs().started();
  if (program.jobs().running() != 0 || program.jobs().started() != started) return -1;
  return total + static_cast<std::int64_t>(started);
}

}  // namespace

bool backgroundIdle() {
  Program& program = Program::current();
  const auto first = acceptedWhenIdle(program);
  // A lane's piece may hand work to the pool after the pool was looked at and end before its lane
  // is. The first total then misses that work, but the second is higher or -1, as accepted counts
  // only grow.
  return first >= 0 && acceptedWhenIdle(program) == first;
}

std::vector<WorkStatus> workStatus() {
  Program& program = Program::current();
  std::vector<WorkStatus> out;
  auto add = [&out](const BackgroundPool& pool) {
    out.push_back({pool.name(), pool.workers(), pool.capacity(), pool.queued(), pool.running(), pool.dropped()});
  };
  add(program.background());
  for (std::size_t i = 0; i < kLanes; ++i) add(program.lane(static_cast<Lane>(i)));
  const JobHome& jobs = program.jobs();
  const int bound = static_cast<int>(jobs.limit());
  out.push_back({"jobs", bound, jobs.limit(), 0, jobs.running(), jobs.refused()});
  return out;
}

}  // namespace corvane
