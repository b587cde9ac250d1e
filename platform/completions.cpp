#include "platform/completions.h"

namespace corvane::platform {

std::uint64_t Completions::begin() {
  std::lock_guard lock(mutex_);
  const std::uint64_t ticket = ++next_;
  calls_.emplace(ticket, Call{});
  return ticket;
}

void Completions::complete(std::uint64_t ticket, void* result) {
  {
    std::lock_guard lock(mutex_);
    auto it = calls_.find(ticket);
    if (it == calls_.end() || it->second.done) return;
    it->second.done = true;
    it->second.result = result;
  }
  reported_.notify_all();
}

std::optional<void*> Completions::await(std::uint64_t ticket, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  auto it = calls_.find(ticket);
  if (it == calls_.end()) return std::nullopt;
  reported_.wait_for(lock, timeout, [&] { return it->second.done; });
  std::optional<void*> out;
  if (it->second.done) out = it->second.result;
  calls_.erase(it);
  return out;
}

}  // namespace corvane::platform
