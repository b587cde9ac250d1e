#pragma once
// Short-lived background work (handlers that wait briefly for the game or the model, steps that run "as a
// background task"): a bounded pool owned by the program. A fixed number of workers take work from a
// bounded queue; work that finds the queue full is dropped and counted, and the first drop of each run
// of drops is logged. Workers start when work arrives and no worker is free, up to the limit, and are
// joined when the pool stops.
//
// Beside the shared pool the program owns a few lanes: pools of their own for one kind of work, so that
// it neither waits behind the shared pool's work nor crowds it out (see Lane).
//
// A piece of the pool or a lane is short: all its sleeps and waits on the clock together stay within
// kPieceWaitBound. The pool adds up each piece's waits as it runs and logs a piece that goes past the
// bound (the test programs fail the test that made one). Work that waits or loops for longer is long
// work and runs as one of the program's jobs (jobs.h).
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "program/base/clock.h"

namespace corvane {

using BackgroundWork = std::function<void(std::stop_token)>;

class BackgroundPool {
 public:
  BackgroundPool(int workers, std::size_t queue, std::string_view name = "background");
  ~BackgroundPool();  // stop()
  BackgroundPool(const BackgroundPool&) = delete;
  BackgroundPool& operator=(const BackgroundPool&) = delete;

  // Queues work and returns at once: false when it was dropped (queue full, or the pool stopping).
  // The work's stop token is signalled when the pool stops, so long waits should pass it on. An
  // exception that leaves the work is caught and logged. Any thread.
  bool submit(std::string_view name, BackgroundWork work);
  // As submit, but waits up to timeout (on the program's clock) for room: for work that must not be
  // lost to a short burst. False when there is still no room (counted and logged as a drop) or the pool
  // is stopping. Called from one of this pool's own workers it does not wait (the room it waits for
  // could only come from itself): it is submit there. Any thread.
  bool submitFor(std::string_view name, BackgroundWork work, Duration timeout);

  // Waits up to timeout (on the program's clock) until nothing is queued or running; true when so.
  bool waitIdle(Duration timeout);

  // Signals every running piece, drops what is still queued and joins the workers. Idempotent.
  void stop();

  const std::string& name() const { return name_; }
  int workers() const { return maxWorkers_; }
  std::size_t capacity() const { return capacity_; }
  int running() const;  // pieces running now
  // The threads running those pieces: lets a test on a manual clock tell a piece asleep on it from one
  // still at work.
  std::vector<std::thread::id> runningThreads() const;
  int threads() const;  // workers started (at most the limit)
  std::size_t queued() const;
  std::uint64_t dropped() const;   // work that found the queue full
  std::uint64_t accepted() const;  // work queued since the pool was made

 private:
  struct Piece {
    std::string name;
    BackgroundWork work;
  };
  void pushLocked(std::string_view name, BackgroundWork work);
  friend void notePieceWait(Duration waited);
  void noteLongWait(const std::string& name, Duration waited);
  std::string noteDrop(std::string_view name);
  void workerLoop(std::stop_token stop);

  const std::string name_;
  const int maxWorkers_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;  // guards every field below
  std::condition_variable_any ready_;
  std::condition_variable_any room_;         // notified when a piece leaves the queue or the pool stops
  std::condition_variable_any idleChanged_;  // notified when a piece ends
  std::deque<Piece> queue_;
  std::vector<std::jthread> workers_;
  int idle_ = 0;
  int running_ = 0;
  std::vector<std::thread::id> runningThreads_;
  std::uint64_t dropped_ = 0;
  std::uint64_t accepted_ = 0;
  bool dropping_ = false;  // the last piece offered was dropped: later drops of the same run are not logged
  bool stopping_ = false;
  std::vector<std::string> longWaiters_;  // pieces logged for waiting past the bound, once per name
};

// How long a piece of the shared pool or a lane may wait on the clock in all (sleeps and waits through
// clock()): room for a command's answer from the game (3 s) and a short pause. Model calls are not
// waits on the clock; the model lane exists for them.
inline constexpr Duration kPieceWaitBound = std::chrono::seconds(5);

// The log lines of the pieces that waited past kPieceWaitBound in this process since the last call,
// oldest first; the list is emptied. For the test programs' check (a test that makes one on purpose
// takes it itself).
std::vector<std::string> takeLongWaitReports();

// The program's lanes.
enum class Lane {
  // Work that keeps data (the event receivers that record memory observations and relation steps, the
  // persistence checks of changed relations, the packages a change of following sets): one worker, in
  // order, never waiting for a model; senders wait for room instead of dropping.
  Records,
  // Work that may wait for a model on behalf of an event (trigger responses, big events, diaries and
  // memories written by the model): bounded, its drops counted and logged.
  ModelWork,
  // The player's lines and the player's turns: bounded; a line that finds it full is refused, not lost.
  PlayerLines,
};
inline constexpr std::size_t kLanes = 3;

struct LaneShape {
  std::string_view name;
  int workers;
  std::size_t queue;
};
// Sized so that a burst of a few thousand events fits the records lane, and so that the model's work
// cannot take more than a few connections at once.
inline constexpr std::array<LaneShape, kLanes> kLaneShapes{{
    {"records", 1, 4096},
    {"model", 4, 256},
    {"player lines", 4, 64},
}};

// How long a sender of records waits for room before the record is dropped (counted and logged). The
// records worker never waits for a model, so only a stuck store lock makes it run out.
inline constexpr Duration kRecordsWait = std::chrono::seconds(5);

// Hands work to the pool of the program in force (see BackgroundPool::submit).
bool runInBackground(std::string_view name, BackgroundWork work);
// Hands work to a lane of the program in force (see BackgroundPool::submit).
bool runInLane(Lane lane, std::string_view name, BackgroundWork work);
// Hands work to a lane, waiting up to timeout for room (see BackgroundPool::submitFor).
bool keepInLane(Lane lane, std::string_view name, BackgroundWork work, Duration timeout = kRecordsWait);

// Pieces of the program's pool running now (for tests and diagnostics).
int backgroundRunning();

// Whether the program's pool and every lane have nothing queued or running and no job runs, seen twice
// with no new work in between (work on one may hand work to another). For tests and the exit.
bool backgroundIdle();

// What the dashboard shows of the pool, each lane and the jobs (for the jobs: workers and capacity are
// the bound, queued is 0, dropped counts the refused starts).
struct WorkStatus {
  std::string name;
  int workers = 0;
  std::size_t capacity = 0;
  std::size_t queued = 0;
  int running = 0;
  std::uint64_t dropped = 0;
};
// The pool first, then the lanes in order, then the jobs.
std::vector<WorkStatus> workStatus();

}  // namespace corvane
