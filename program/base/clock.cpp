/*
 * Provides the system clock, a manual clock and the process-wide pointer that selects the one in
 * force. Sleeps and waits enter through the base class, which times them for the thread's watcher,
 * and go on to the chosen clock's sleepOn or waitOn. The manual clock's time moves through
 * advance(), and it keeps a deadline for each task sleeping or waiting on it.
 */
#include "program/base/clock.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <thread>

namespace corvane {
namespace {

class SystemClock final : public Clock {
 public:
  SystemTime now() const override { return std::chrono::system_clock::now(); }
  SteadyTime steadyNow() const override { return std::chrono::steady_clock::now(); }

 protected:
  bool sleepOn(Duration d, std::stop_token stop) override {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The predicate is never true, so wait_for gives false on time-out and on stop alike; the
    // second test tells a full sleep from one cut short.
    return !cv.wait_for(lock, stop, d, [] { return false; }) && !stop.stop_requested();
  }
  bool waitOn(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, Duration d, std::stop_token stop,
              const std::function<bool()>& pred) override {
    return cv.wait_for(lock, stop, d, pred);
  }
};

SystemClock systemClock;
std::atomic<Clock*> current{&systemClock};
thread_local WaitWatcher waitWatcher = nullptr;

// Hands the time a wait took (on this clock, at most what was asked) to the thread's watcher.
struct Watched {
  const Clock& clock;
  Duration asked;
  WaitWatcher watcher = waitWatcher;
  SteadyTime from = watcher ? clock.steadyNow() : SteadyTime{};
  ~Watched() {
    if (watcher)
      watcher(std::clamp<Duration>(clock.steadyNow() - from, Duration::zero(), std::max(asked, Duration::zero())));
  }
};

}  // namespace

bool Clock::sleepFor(Duration d, std::stop_token stop) {
  // Its destructor runs after the sleep returns or throws, so the whole wait is measured.
  Watched watched{*this, d};
  return sleepOn(d, std::move(stop));
}

bool Clock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, Duration d,
                    std::stop_token stop, const std::function<bool()>& pred) {
  Watched watched{*this, d};
  return waitOn(lock, cv, d, std::move(stop), pred);
}

void watchWaitsOnThisThread(WaitWatcher watcher) { waitWatcher = watcher; }

Clock& clock() { return *current.load(std::memory_order_acquire); }
// Null brings back the system clock. The pointer is not owned: the clock must outlive its use.
void setClock(Clock* c) { current.store(c ? c : &systemClock, std::memory_order_release); }

long long unixMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock().now().time_since_epoch()).count();
}

ManualClock::ManualClock(SystemTime start) : start_(start) {}

SystemTime ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return start_ + std::chrono::duration_cast<SystemTime::duration>(elapsed_);
}

SteadyTime ManualClock::steadyNow() const {
  std::lock_guard lock(mutex_);
  return SteadyTime(std::chrono::duration_cast<SteadyTime::duration>(elapsed_));
}

bool ManualClock::sleepOn(Duration d, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  Duration until = elapsed_ + d;
  // Multimap iterators survive other inserts and erases, so each sleeper removes its own entry
  // even when several share a deadline.
  auto mark = deadlines_.emplace(until, std::this_thread::get_id());
  changed_.notify_all();
  bool done = changed_.wait(lock, stop, [&] { return elapsed_ >= until; });
  deadlines_.erase(mark);
  return done;
}

bool ManualClock::waitOn(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, Duration d,
                         std::stop_token stop, const std::function<bool()>& pred) {
  // The caller's cv is notified by its own producers, not by advance(); look at both by checking the
  // manual deadline between short real waits on the caller's cv.
  Duration until;
  std::multimap<Duration, std::thread::id>::iterator mark;
  {
    std::lock_guard g(mutex_);
    until = elapsed_ + d;
    mark = deadlines_.emplace(until, std::this_thread::get_id());
  }
  changed_.notify_all();
  bool result = false;
  for (;;) {
    // Tested before stop and deadline, so a condition that already holds wins over both, and a
    // zero wait still gets one check.
    if (pred()) {
      result = true;
      break;
    }
    if (stop.stop_requested()) break;
    {
      // Held just for this look, so neither the predicate nor the wait runs under mutex_ and
      // advance() can get in.
      std::lock_guard g(mutex_);
      if (elapsed_ >= until) break;
    }
    cv.wait_for(lock, stop, std::chrono::milliseconds(1), pred);
  }
  {
    std::lock_guard g(mutex_);
    deadlines_.erase(mark);
  }
  changed_.notify_all();
  return result;
}

void ManualClock::advance(Duration d) {
  {
    std::lock_guard lock(mutex_);
    elapsed_ += d;
  }
  changed_.notify_all();
}

int ManualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  // Entries already due are skipped: at 5 s elapsed, deadlines of 5 s and 8 s count as 1.
  return static_cast<int>(std::distance(deadlines_.upper_bound(elapsed_), deadlines_.end()));
}

int ManualClock::sleepersDueIn(Duration d) const {
  std::lock_guard lock(mutex_);
  // Matches the exact deadline: at 5 s elapsed, a d of 3 s counts entries at 8 s but not at 7 s.
  return static_cast<int>(deadlines_.count(elapsed_ + d));
}

bool ManualClock::parked(std::thread::id task) const { return dueIn(task).has_value(); }

std::optional<Duration> ManualClock::dueIn(std::thread::id task) const {
  std::lock_guard lock(mutex_);
  // Starts past the present, so a task whose deadline is reached but that has not yet woken gives
  // nothing.
  for (auto it = deadlines_.upper_bound(elapsed_); it != deadlines_.end(); ++it)
    if (it->second == task) return it->first - elapsed_;
  return std::nullopt;
}

}  // namespace corvane
