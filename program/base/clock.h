#pragma once
// The injectable clock. Every timer, deadline and time-out of the program reads time and waits through
// it, so that tests can run minutes of program time in milliseconds with a ManualClock.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace corvane {

using SystemTime = std::chrono::system_clock::time_point;
using SteadyTime = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time (for stamps shown to people and written to files).
  virtual SystemTime now() const = 0;
  // Monotonic time (for intervals and deadlines).
  virtual SteadyTime steadyNow() const = 0;
  // Sleeps for d; returns false when stop was requested before the time was up.
  bool sleepFor(Duration d, std::stop_token stop = {});
  // Waits on cv (lock held on entry and exit) until pred holds, stop is requested or d has passed on
  // this clock. Returns pred().
  bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, Duration d, std::stop_token stop,
               const std::function<bool()>& pred);

 protected:
  // What each clock does for sleepFor and waitFor; the public calls add the time each took to the
  // watcher of the calling thread (see watchWaitsOnThisThread).
  virtual bool sleepOn(Duration d, std::stop_token stop) = 0;
  virtual bool waitOn(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, Duration d,
                      std::stop_token stop, const std::function<bool()>& pred) = 0;
};

// Told, after each sleep or wait on the clock on the thread that installed it, how long it took on the
// clock (at most the time asked for). The shared pool counts its pieces' waits so (see background.h).
using WaitWatcher = void (*)(Duration waited);
// Installs the calling thread's watcher (nullptr: none).
void watchWaitsOnThisThread(WaitWatcher watcher);

// The clock in force; the system clock unless a test installed another.
Clock& clock();
// Installs c (not owned; nullptr restores the system clock). Tests only, before tasks start.
void setClock(Clock* c);

// Milliseconds since 1970-01-01 UTC on the clock in force.
long long unixMillis();

// A clock that moves only when told: sleeps and waits end once advance() has moved time far enough.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(SystemTime start = SystemTime(std::chrono::seconds(1'800'000'000)));
  SystemTime now() const override;
  SteadyTime steadyNow() const override;
  // Moves time forward by d and wakes every sleeper whose time has come.
  void advance(Duration d);
  // Number of tasks sleeping or waiting on this clock whose time has not come (lets a test advance once
  // they are parked). A task that advance() has woken no longer counts, even before it runs again.
  int sleepers() const;
  // Number of those whose time comes exactly d from now: tells a test's sleepers from the program's others.
  int sleepersDueIn(Duration d) const;
  // Whether that task sleeps or waits on this clock now, its time not yet come.
  bool parked(std::thread::id task) const;
  // How long until that task's sleep or wait is up; nothing when it is not parked on this clock.
  std::optional<Duration> dueIn(std::thread::id task) const;

 protected:
  bool sleepOn(Duration d, std::stop_token stop) override;
  bool waitOn(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, Duration d, std::stop_token stop,
              const std::function<bool()>& pred) override;

 private:
  mutable std::mutex mutex_;  // guards elapsed_ and deadlines_
  std::condition_variable_any changed_;
  SystemTime start_;
  Duration elapsed_{0};
  std::multimap<Duration, std::thread::id> deadlines_;  // one per task sleeping or waiting now
};

}  // namespace corvane
