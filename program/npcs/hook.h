#pragma once
// A registration point: a later subsystem installs one function here; until it does, callers get the
// fallback the caller names (what the store does when that subsystem is absent).
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace corvane::npcs {

template <class Signature>
class Hook;

template <class R, class... Args>
class Hook<R(Args...)> {
 public:
  // Installs (or, with an empty function, removes) the function. Any thread.
  void set(std::function<R(Args...)> fn) {
    auto next = fn ? std::make_shared<const std::function<R(Args...)>>(std::move(fn)) : nullptr;
    std::lock_guard lock(mutex_);
    fn_ = std::move(next);
  }
  bool installed() const { return current() != nullptr; }
  // Calls the installed function, or returns fallback when none is installed. The hook's own mutex is
  // not held during the call.
  template <class F = R>
  R call(Args... args, F&& fallback = F{}) const {
    auto fn = current();
    if (!fn) return static_cast<R>(std::forward<F>(fallback));
    return (*fn)(std::forward<Args>(args)...);
  }

 private:
  std::shared_ptr<const std::function<R(Args...)>> current() const {
    std::lock_guard lock(mutex_);
    return fn_;
  }
  mutable std::mutex mutex_;  // guards fn_ (the pointer, not the call)
  std::shared_ptr<const std::function<R(Args...)>> fn_;
};

template <class... Args>
class Hook<void(Args...)> {
 public:
  void set(std::function<void(Args...)> fn) {
    auto next = fn ? std::make_shared<const std::function<void(Args...)>>(std::move(fn)) : nullptr;
    std::lock_guard lock(mutex_);
    fn_ = std::move(next);
  }
  bool installed() const { return current() != nullptr; }
  // Calls the installed function; nothing when none is installed.
  void call(Args... args) const {
    if (auto fn = current()) (*fn)(std::forward<Args>(args)...);
  }

 private:
  std::shared_ptr<const std::function<void(Args...)>> current() const {
    std::lock_guard lock(mutex_);
    return fn_;
  }
  mutable std::mutex mutex_;  // guards fn_
  std::shared_ptr<const std::function<void(Args...)>> fn_;
};

}  // namespace corvane::npcs
