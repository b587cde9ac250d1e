#pragma once
// Many listeners of one happening (snapshot observers, events, feed listeners): a typed signal whose
// subscriptions end when their handle is destroyed. A signal offers its listeners to the area that owns
// the happening; the listening area connects from its install step and keeps the handle for as long as
// it listens (usually in its own state, which the program owns).
//
// Listeners run on the emitting thread, outside the signal's lock, in the order of their rank and then
// of their connection. A listener may connect or disconnect others while it runs; the change applies
// to the next emit. A listener whose handle is destroyed while an emit is under way on another thread
// may still be called once by that emit.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

// The handle of one connection; move-only. Destroying or resetting it disconnects the listener. It may
// outlive its signal.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  // Disconnects now; nothing when already disconnected.
  void reset() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }
  bool connected() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <class... Args>
class Signal {
 public:
  using Listener = std::function<void(const Args&...)>;

  // Connects a listener; rank orders listeners of one signal (lower first), ties in connection order.
  // Any thread.
  [[nodiscard]] Subscription connect(Listener listener, int rank = 0) {
    std::lock_guard lock(state_->mutex);
    auto next = std::make_shared<Slots>(*state_->slots);
    std::uint64_t id = ++state_->lastId;
    Slot slot{id, rank, std::make_shared<const Listener>(std::move(listener))};
    auto at = std::upper_bound(next->begin(), next->end(), rank, [](int r, const Slot& s) { return r < s.rank; });
    next->insert(at, std::move(slot));
    state_->slots = std::move(next);
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto state = weak.lock()) {
        std::lock_guard lock(state->mutex);
        auto next = std::make_shared<Slots>(*state->slots);
        std::erase_if(*next, [id](const Slot& s) { return s.id == id; });
        state->slots = std::move(next);
      }
    });
  }

  // The same, ranked by a named enum (the listeners' order as the owner of the signal lists it).
  template <class Rank>
  requires std::is_enum_v<Rank>
  [[nodiscard]] Subscription connect(Listener listener, Rank rank) {
    return connect(std::move(listener), static_cast<int>(rank));
  }

  // Calls every listener connected now. Any thread; never holds the lock while a listener runs.
  void emit(const Args&... args) const {
    std::shared_ptr<const Slots> slots;
    {
      std::lock_guard lock(state_->mutex);
      slots = state_->slots;
    }
    for (const auto& slot : *slots) (*slot.listener)(args...);
  }

  std::size_t size() const {
    std::lock_guard lock(state_->mutex);
    return state_->slots->size();
  }

 private:
  struct Slot {
    std::uint64_t id;
    int rank;
    std::shared_ptr<const Listener> listener;
  };
  using Slots = std::vector<Slot>;
  // Shared with the subscriptions, so a handle that outlives the signal disconnects from nothing.
  struct State {
    std::mutex mutex;  // guards slots and lastId
    std::shared_ptr<const Slots> slots = std::make_shared<const Slots>();
    std::uint64_t lastId = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace corvane
