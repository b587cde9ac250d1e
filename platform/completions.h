#pragma once
// The ends of asynchronous system calls that report back through a callback on a thread of the
// system's (the game audio's activation): each call has a ticket of its own, so that a report that
// comes after its caller gave up waiting is dropped instead of being taken for a later call's.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace corvane::platform {

class Completions {
 public:
  // A new call: its ticket (never 0). Any thread.
  std::uint64_t begin();
  // The system's report of the call with that ticket and what it gave; only the first report of a
  // ticket counts, and one for a ticket nobody awaits any more is dropped. Any thread.
  void complete(std::uint64_t ticket, void* result);
  // Waits up to timeout for the report of the ticket; what it gave, or none. The ticket is done with
  // either way: a later report of it is dropped. The thread that began the call.
  std::optional<void*> await(std::uint64_t ticket, std::chrono::milliseconds timeout);

 private:
  struct Call {
    bool done = false;
    void* result = nullptr;
  };
  std::mutex mutex_;  // guards next_ and calls_
  std::condition_variable reported_;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, Call> calls_;  // the calls awaited now, by ticket
};

}  // namespace corvane::platform
