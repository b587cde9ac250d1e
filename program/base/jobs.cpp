/*
 * Gives each piece of long work its own thread and keeps a locked list entry for it until that
 * thread is to be joined. A start first collects finished threads, then refuses or launches, and
 * leaves joining and logging until the lock is released. The new thread marks its own entry
 * finished, and a later start or the final stop takes it from there.
 */
#include "program/base/jobs.h"

#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "platform/threads.h"
#include "program/base/log.h"
#include "program/base/program.h"

namespace corvane {

JobHome::JobHome(std::size_t limit) : limit_(limit) {}

JobHome::~JobHome() { stop(); }

std::vector<std::jthread> JobHome::takeFinishedLocked() {
  std::vector<std::jthread> done;
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (!it->finished) {
      ++it;
      continue;
    }
    done.push_back(std::move(it->thread));
    it = jobs_.erase(it);
  }
  return done;
}

std::string JobHome::noteRefusalLocked(std::string_view name, std::string_view why) {
  ++refused_;
  // Only the first refusal of a run yields a line. After three in a row and then a successful
  // start, the next refusal logs "(4 refused so far)".
  if (std::exchange(refusing_, true)) return {};
  std::string line = fmt::format("jobs: {} refused: {}", name, why);
  if (refused_ > 1) line += fmt::format(" ({} refused so far)", refused_);
  return line;
}

Result<void> JobHome::start(std::string_view name, BackgroundWork work) {
  std::vector<std::jthread> finished;
  std::string line;
  Result<void> result;
  {
    std::lock_guard lock(mutex_);
    // Comes before the checks, so a refused start also collects finished threads. A job calling
    // start is not yet finished, so it never joins itself.
    finished = takeFinishedLocked();
    if (stopping_) {
      line = noteRefusalLocked(name, "the program is stopping");
      result = fail(std::string(kJobsStopping));
    } else if (static_cast<std::size_t>(running_) >= limit_) {
      line = noteRefusalLocked(name, fmt::format("the home of {} jobs is full", limit_));
      result = fail(std::string(kJobsFull));
    } else {
      Job& job = jobs_.emplace_back();
      job.name = std::string(name);
      try {
        // The thread waits for this lock before its work begins, so the entry is complete when it runs.
        job.thread = std::jthread([this, &job, work = std::move(work)](std::stop_token stop) { run(job, stop, work); });
        ++running_;
        ++started_;
        refusing_ = false;
      } catch (const std::system_error& e) {
        // The lock is still held, so the last entry is the one just added, and running_ has not
        // counted it yet.
        jobs_.pop_back();
        line = noteRefusalLocked(name, fmt::format("no thread to run it ({})", e.what()));
        result = fail(std::string(kJobsFull));
      }
    }
  }
  finished.clear();  // joins each: their work has returned
  if (!line.empty()) logf("{}", line);
  return result;
}

void JobHome::run(Job& job, std::stop_token stop, const BackgroundWork& work) {
  std::string name;
  {
    std::lock_guard lock(mutex_);
    name = job.name;
  }
  platform::nameThisThread(name);
  try {
    work(stop);
  } catch (const std::exception& e) {
    logf("{} failed: {}", name, e.what());
  } catch (...) {
    logf("{} failed", name);
  }
  // Must be the last use of job: once the lock is released, another start may erase the entry.
  std::lock_guard lock(mutex_);
  job.finished = true;
  --running_;
}

void JobHome::signal() {
  std::vector<std::stop_source> sources;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // A stop source shares the thread's stop state, so it stays valid if the entry is erased
    // before the request.
    for (Job& job : jobs_) sources.push_back(job.thread.get_stop_source());
  }
  // Outside the lock: a stop runs the callbacks the jobs' waits registered.
  for (auto& source : sources) source.request_stop();
}

void JobHome::stop() {
  // Must come first: with stopping_ set, no start can add a job after the swap below.
  signal();
  std::list<Job> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(jobs_);
  }
  // Joins each. A job still running holds a reference to its entry, which the list keeps until then.
  for (Job& job : all)
    if (job.thread.joinable()) job.thread.join();
}

int JobHome::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::vector<std::thread::id> JobHome::runningThreads() const {
  std::lock_guard lock(mutex_);
  std::vector<std::thread::id> out;
  for (const Job& job : jobs_)
    if (!job.finished) out.push_back(job.thread.get_id());
  return out;
}

int JobHome::threads() const {
  std::lock_guard lock(mutex_);
  // Drops to 0 once stop() has taken the list, while running() still counts the jobs being joined.
  return static_cast<int>(jobs_.size());
}

std::uint64_t JobHome::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

std::uint64_t JobHome::refused() const {
  std::lock_guard lock(mutex_);
  return refused_;
}

Result<void> startJob(std::string_view name, BackgroundWork work) {
  return Program::current().jobs().start(name, std::move(work));
}

Result<void> afterDelay(std::string_view name, Duration delay, std::function<void()> work) {
  return startJob(name, [delay, work = std::move(work)](std::stop_token stop) {
    // A zero or negative delay skips the sleep, so the next check alone catches a stop.
    if (delay > Duration::zero() && !clock().sleepFor(delay, stop)) return;
    if (!stop.stop_requested()) work();
  });
}

}  // namespace corvane
