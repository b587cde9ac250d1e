#pragma once
// The main log: logs/Corvane.log and standard error, the ring of the last 300 lines, and the session
// log (kind "log"). logf may be called from any task at any time, also before anything is opened.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/printf.h>

namespace corvane {

inline constexpr std::size_t kRecentLogLines = 300;

// Opens logs/Corvane.log in the program folder, emptying it. When it cannot be opened the main log
// writes to standard error alone. Called once by the entry.
void openMainLog(const std::filesystem::path& programFolder);

// Writes one message: the ring (time and message), the main log (date, time, message) and the
// session log. Never fails towards the caller.
void logLine(std::string_view message);

// printf-style logging ("%s", "%d", "%.1f"; use quote() for "%q"). A format that does not match its
// arguments logs the format itself rather than throwing.
template <class... Args>
void logf(std::string_view format, const Args&... args) {
  std::string message;
  try {
    message = fmt::sprintf(format, args...);
  } catch (...) {
    message = std::string(format);
  }
  logLine(message);
}

// A copy of the recent-log ring, oldest first ("15:04:05 message").
std::vector<std::string> recentLog();

// The session log writer (kind, text); the session-log code installs it while a session log is open.
using DocWriter = void (*)(std::string_view kind, std::string_view text);
void setDocWriter(DocWriter writer);
// Writes through the installed writer; nothing while none is installed.
void docWriteHook(std::string_view kind, std::string_view text);

// "2006/01/02 15:04:05" and "15:04:05" in local time on the injected clock.
std::string logDateTime();
std::string clockTime();

}  // namespace corvane
