#pragma once
// A registration point: one function slot that a later subsystem fills, called by the subsystem that
// owns the moment. Until it is filled a call does nothing and answers the value-initialised result.
// Thread-safe: set() may run while other tasks call.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace corvane {

template <class Signature>
class Hook;

template <class R, class... Args>
class Hook<R(Args...)> {
 public:
  using Function = std::function<R(Args...)>;

  void set(Function fn) {
    auto next = fn ? std::make_shared<const Function>(std::move(fn)) : nullptr;
    std::lock_guard lock(mutex_);
    fn_ = std::move(next);
  }
  bool isSet() const { return load() != nullptr; }
  // A copy of the installed function; empty when none is installed.
  Function get() const {
    auto fn = load();
    return fn ? *fn : Function();
  }
  // Calls the installed function outside the slot's lock; R{} when none is installed.
  R operator()(Args... args) const {
    auto fn = load();
    if (!fn) return R();
    return (*fn)(std::forward<Args>(args)...);
  }

 private:
  std::shared_ptr<const Function> load() const {
    std::lock_guard lock(mutex_);
    return fn_;
  }
  mutable std::mutex mutex_;  // guards fn_
  std::shared_ptr<const Function> fn_;
};

}  // namespace corvane
