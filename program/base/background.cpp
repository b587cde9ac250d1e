#include "program/base/background.h"

#include <exception>

#include "platform/threads.h"
#include "program/base/log.h"
#include "program/base/program.h"

namespace corvane {

BackgroundPool::BackgroundPool(int workers, std::size_t queue)
    : maxWorkers_(workers < 1 ? 1 : workers), capacity_(queue) {}

BackgroundPool::~BackgroundPool() { stop(); }

bool BackgroundPool::submit(std::string_view name, BackgroundWork work) {
  std::uint64_t droppedNow = 0;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;  // the program is ending: nothing new starts
    if (queue_.size() < capacity_) {
      queue_.push_back({std::string(name), std::move(work)});
      // A new worker when the queue holds more than the idle workers will take.
      if (queue_.size() > static_cast<std::size_t>(idle_) && static_cast<int>(workers_.size()) < maxWorkers_)
        workers_.emplace_back([this](std::stop_token stop) { workerLoop(stop); });
      ready_.notify_one();
      return true;
    }
    droppedNow = ++dropped_;
  }
  if (droppedNow == 1) logf("background work {} dropped: the queue of {} is full", name, capacity_);
  return false;
}

void BackgroundPool::workerLoop(std::stop_token stop) {
  platform::nameThisThread("background");
  for (;;) {
    Piece piece;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      ready_.wait(lock, stop, [&] { return !queue_.empty(); });
      --idle_;
      if (stop.stop_requested()) return;
      piece = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    platform::nameThisThread(piece.name);
    try {
      piece.work(stop);
    } catch (const std::exception& e) {
      logf("{} failed: {}", piece.name, e.what());
    } catch (...) {
      logf("{} failed", piece.name);
    }
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    platform::nameThisThread("background");
  }
}

void BackgroundPool::stop() {
  std::vector<std::jthread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    workers.swap(workers_);
  }
  for (auto& w : workers) w.request_stop();
  workers.clear();  // joins each
}

int BackgroundPool::running() const {
  std::lock_guard lock(mutex_);
  return running_;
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

bool runInBackground(std::string_view name, BackgroundWork work) {
  return Program::current().background().submit(name, std::move(work));
}

int backgroundRunning() { return Program::current().background().running(); }

}  // namespace corvane
