/*
 * Runs each piece of work on its own thread and keeps that thread in a process-wide pool. A
 * finished thread is joined by the next runInBackground or, at exit, by the pool's destructor. The
 * piece's done flag tells reap which joins will not wait for work, while running counts the work
 * itself.
 */
#include "program/core/background.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/threads.h"
#include "program/core/log.h"

namespace corvane {
namespace {

struct Piece {
  std::atomic<bool> done{false};
  std::jthread thread;
};

struct Pool {
  std::mutex mutex;  // guards pieces
  std::list<std::unique_ptr<Piece>> pieces;
  std::atomic<int> running{0};

  // Joins finished pieces; caller holds mutex.
  void reap() {
    for (auto it = pieces.begin(); it != pieces.end();) {
      if ((*it)->done.load(std::memory_order_acquire)) {
        (*it)->thread.join();
        it = pieces.erase(it);
      } else {
        ++it;
      }
    }
  }
  ~Pool() {
    std::lock_guard lock(mutex);
    // All are asked to stop before the first join, so they wind down together, not one after
    // another.
    for (auto& p : pieces) p->thread.request_stop();
    pieces.clear();  // joins each
  }
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

void runInBackground(std::string_view name, std::function<void(std::stop_token)> work) {
  Pool& p = pool();
  std::lock_guard lock(p.mutex);
  p.reap();
  auto piece = std::make_unique<Piece>();
  Piece* raw = piece.get();
  p.running.fetch_add(1);
  raw->thread = std::jthread([raw, &p, name = std::string(name), work = std::move(work)](std::stop_token stop) {
    platform::nameThisThread(name);
    try {
      work(stop);
    } catch (const std::exception& e) {
      logf("%s failed: %s", name, e.what());
    } catch (...) {
      logf("%s failed", name);
    }
    p.running.fetch_sub(1);
    // Must stay the last step: once it is set, reap may join the thread and free the piece behind
    // raw.
    raw->done.store(true, std::memory_order_release);
  });
  p.pieces.push_back(std::move(piece));
}

int backgroundRunning() { return pool().running.load(); }

}  // namespace corvane
