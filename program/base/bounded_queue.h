#pragma once
// A bounded first-in-first-out queue between tasks. Senders either drop when it is full (tryPush) or
// wait a bounded time (pushFor); receivers wait with a time-out and a stop token. Waits go through the
// injected clock. Thread-safe.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

#include "program/base/clock.h"

namespace corvane {

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  // Adds item when there is room; false (and one more drop counted) when full.
  bool tryPush(T item) {
    {
      std::lock_guard lock(mutex_);
      if (items_.size() >= capacity_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
      }
      items_.push_back(std::move(item));
    }
    notEmpty_.notify_one();
    return true;
  }

  // Waits up to timeout for room; false (and a drop counted) when there is still none.
  bool pushFor(T item, Duration timeout, std::stop_token stop = {}) {
    {
      std::unique_lock lock(mutex_);
      if (!clock().waitFor(lock, notFull_, timeout, stop, [&] { return items_.size() < capacity_; })) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
      }
      items_.push_back(std::move(item));
    }
    notEmpty_.notify_one();
    return true;
  }

  // Takes the oldest item, waiting up to timeout; nothing on time-out or stop.
  std::optional<T> popFor(Duration timeout, std::stop_token stop = {}) {
    std::optional<T> out;
    {
      std::unique_lock lock(mutex_);
      if (!clock().waitFor(lock, notEmpty_, timeout, stop, [&] { return !items_.empty(); })) return out;
      out.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    notFull_.notify_one();
    return out;
  }

  // Takes the oldest item without waiting.
  std::optional<T> tryPop() {
    std::optional<T> out;
    {
      std::lock_guard lock(mutex_);
      if (items_.empty()) return out;
      out.emplace(std::move(items_.front()));
      items_.pop_front();
    }
    notFull_.notify_one();
    return out;
  }

  // Removes everything queued; returns how many items were thrown away.
  std::size_t clear() {
    std::size_t n;
    {
      std::lock_guard lock(mutex_);
      n = items_.size();
      items_.clear();
    }
    notFull_.notify_all();
    return n;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  std::size_t capacity() const { return capacity_; }
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;  // guards items_
  std::condition_variable_any notEmpty_, notFull_;
  std::deque<T> items_;
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace corvane
