#pragma once
// The main log: logs/Corvane.log and standard error, the ring of the last 300 lines, and the session
// log (kind "log"). logf may be called from any task at any time, also before anything is opened.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace corvane {

inline constexpr std::size_t kRecentLogLines = 300;

// Opens logs/Corvane.log in the program folder, emptying it. When it cannot be opened the main log
// writes to standard error alone. Called once by the entry.
void openMainLog(const std::filesystem::path& programFolder);
// Whether openMainLog has opened the file (the running program, not a tool or a test).
bool mainLogOpen();

// Writes one message: the ring (time and message), the main log (date, time, message) and the
// session log. Never fails towards the caller.
void logLine(std::string_view message);

// Formatted logging with fmt's "{}" fields, checked against the arguments when compiled (use quote()
// for a quoted text).
template <class... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  logLine(fmt::format(format, std::forward<Args>(args)...));
}

// A copy of the recent-log ring, oldest first ("15:04:05 message").
std::vector<std::string> recentLog();

// The session log's writer (kind, text), behind the main log and the feed: a part of the program, set by
// the session log while one is open and emptied when it closes. Not a point: having no session log
// open is an ordinary state, not something that waits for a later subsystem. Thread-safe.
class SessionLogSink {
 public:
  using Writer = std::function<void(std::string_view kind, std::string_view text)>;
  // Puts writer in place and returns once every write that began through the writer it replaces has
  // ended, so the caller may then free what that writer used. Never call it from inside a writer.
  void set(Writer writer);
  // Writes through the writer outside the lock; nothing while none is set.
  void operator()(std::string_view kind, std::string_view text) const;

 private:
  struct Slot {
    Writer write;
    int calls = 0;  // writes under way through this writer; guarded by the sink's mutex
  };
  mutable std::mutex mutex_;              // guards slot_ and each slot's calls
  mutable std::condition_variable idle_;  // a slot's last write ended
  std::shared_ptr<Slot> slot_;
};
// The sink of the program in force.
SessionLogSink& sessionLogWriter();
// Writes through the session log's writer; nothing while none is set or no program runs.
void writeSessionLog(std::string_view kind, std::string_view text);

// "2006/01/02 15:04:05" and "15:04:05" in local time on the injected clock.
std::string logDateTime();
std::string clockTime();

}  // namespace corvane
