#pragma once
// Long work: the program's jobs. The program runs two kinds of background work:
// - short work (a handler, a model call, a store's step) goes to the shared pool or a lane
//   (background.h): a few workers each, bounded queues, and a stated bound on how long a piece may wait
//   on the clock (kPieceWaitBound), checked as it runs;
// - long work (anything that sleeps, waits or loops on the clock for longer: a ride, a visit, a
//   watcher, a delayed step, a wait of seconds for the game or a spoken line) runs as a job: a thread
//   of its own, so that waiting costs no shared worker and the number of jobs is not held to the pool's.
// A job's stop token is signalled when the program is asked to stop, and every job is joined when it
// stops. The home of jobs has a bound: a start that finds it full, or the program stopping, is refused,
// counted and logged once per run of refusals, and whoever started it is told (startJob's error).
// A finished job's thread is joined by the next start or when the program stops; none is detached.
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "program/base/background.h"
#include "program/base/clock.h"

namespace corvane {

// How many jobs may run at once. A player's heaviest scene (several companions on rides and visits, a
// busy street, a Game Master scene, delayed reactions) runs well under a hundred. A visit starts one or
// two more of its own, so a burst of 300 visits asked at once needs about 900; the bound is above that and
// still keeps a runaway from taking the machine's threads (a waiting job costs under 10 kB).
inline constexpr std::size_t kMaxJobs = 2048;

// The sentence a refused start carries (the start's caller puts it after the person's name).
inline constexpr std::string_view kJobsFull = "too much is going on right now";
inline constexpr std::string_view kJobsStopping = "Corvane is shutting down";

class JobHome {
 public:
  explicit JobHome(std::size_t limit);
  ~JobHome();  // stop()
  JobHome(const JobHome&) = delete;
  JobHome& operator=(const JobHome&) = delete;

  // Runs work as a job of its own and returns at once; the error says why it did not start (the home
  // full, the program stopping, no thread to be had). An exception that leaves the work is caught and
  // logged. Any thread, also a job's own.
  Result<void> start(std::string_view name, BackgroundWork work);
  // Signals every running job's stop token; from now on every start is refused. Any thread.
  void signal();
  // signal(), then joins every job. Idempotent. Not from a job.
  void stop();

  std::size_t limit() const { return limit_; }
  int running() const;  // jobs whose work has not returned
  // The threads of those jobs: lets a test on a manual clock tell a job asleep on it from one at work.
  std::vector<std::thread::id> runningThreads() const;
  int threads() const;            // threads not yet joined (running, or finished and not yet joined)
  std::uint64_t started() const;  // jobs started since the home was made
  std::uint64_t refused() const;  // starts refused (full, stopping or no thread)

 private:
  struct Job {
    std::string name;
    std::jthread thread;
    bool finished = false;
  };
  void run(Job& job, std::stop_token stop, const BackgroundWork& work);
  // Called with the lock held: the finished jobs' threads, to be joined once it is released.
  std::vector<std::jthread> takeFinishedLocked();
  std::string noteRefusalLocked(std::string_view name, std::string_view why);

  const std::size_t limit_;
  mutable std::mutex mutex_;  // guards every field below
  std::list<Job> jobs_;       // a list: each running job holds a reference to its own entry
  int running_ = 0;
  std::uint64_t started_ = 0;
  std::uint64_t refused_ = 0;
  bool refusing_ = false;  // the last start was refused: later refusals of the same run are not logged
  bool stopping_ = false;
};

// Starts work as a job of the program in force (see JobHome::start). Every area that has long work
// starts it here and tells whoever asked for it when the start is refused.
Result<void> startJob(std::string_view name, BackgroundWork work);

// A delayed step ("in 0.7 s, do X"): a job that sleeps delay on the clock and then runs work (short), or
// nothing when the program stops first. The error as startJob's.
Result<void> afterDelay(std::string_view name, Duration delay, std::function<void()> work);

}  // namespace corvane
