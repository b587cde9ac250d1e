#pragma once
// Short-lived background work (handlers that wait for the game or the model, steps that run "as a
// background task"): a bounded pool owned by the program. A fixed number of workers take work from a
// bounded queue; work that finds the queue full is dropped, counted and logged once. Workers start when
// work arrives and no worker is free, up to the limit, and are joined when the pool stops.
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

namespace corvane {

using BackgroundWork = std::function<void(std::stop_token)>;

class BackgroundPool {
 public:
  BackgroundPool(int workers, std::size_t queue);
  ~BackgroundPool();  // stop()
  BackgroundPool(const BackgroundPool&) = delete;
  BackgroundPool& operator=(const BackgroundPool&) = delete;

  // Queues work and returns at once: false when it was dropped (queue full, or the pool stopping).
  // The work's stop token is signalled when the pool stops, so long waits should pass it on. An
  // exception that leaves the work is caught and logged. Any thread.
  bool submit(std::string_view name, BackgroundWork work);

  // Signals every running piece, drops what is still queued and joins the workers. Idempotent.
  void stop();

  int running() const;       // pieces running now
  int threads() const;       // workers started (at most the limit)
  std::size_t queued() const;
  std::uint64_t dropped() const;  // work that found the queue full

 private:
  struct Piece {
    std::string name;
    BackgroundWork work;
  };
  void workerLoop(std::stop_token stop);

  const int maxWorkers_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;  // guards every field below
  std::condition_variable_any ready_;
  std::deque<Piece> queue_;
  std::vector<std::jthread> workers_;
  int idle_ = 0;
  int running_ = 0;
  std::uint64_t dropped_ = 0;
  bool stopping_ = false;
};

// Hands work to the pool of the program in force (see BackgroundPool::submit).
bool runInBackground(std::string_view name, BackgroundWork work);

// Pieces of the program's pool running now (for tests and diagnostics).
int backgroundRunning();

}  // namespace corvane
