/*
 * Sends each log message to a bounded ring in memory, the log file when it is open, standard error
 * and the session log's writer. The ring and the file have separate locks that are never held
 * together, and the session log is written with both released. SessionLogSink lets its writer be
 * replaced while other threads write, by counting the calls under way in each slot.
 */
#include "program/base/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/localtime.h"
#include "program/base/clock.h"
#include "program/base/program.h"

namespace corvane {
namespace {

std::mutex ringMutex;  // guards ring
std::deque<std::string> ring;

std::mutex fileMutex;  // guards logFile; serialises writes to the file and standard error
std::FILE* logFile = nullptr;

std::tm localNow() { return platform::localTime(std::chrono::system_clock::to_time_t(clock().now())); }

}  // namespace

std::string logDateTime() {
  std::tm t = localNow();
  char buffer[96];
  // tm counts years from 1900 and months from 0, so 106 and 0 print as 2006/01.
  std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

std::string clockTime() {
  std::tm t = localNow();
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

void openMainLog(const std::filesystem::path& programFolder) {
  std::error_code ec;
  auto folder = programFolder / "logs";
  std::filesystem::create_directories(folder, ec);
  auto path = (folder / "Corvane.log").string();
  // Emptied once, then written in append mode: a second instance that adds its one line at the end
  // must not be overwritten by this one's next line.
  if (std::FILE* empty = std::fopen(path.c_str(), "wb")) std::fclose(empty);
  std::FILE* f = std::fopen(path.c_str(), "ab");
  std::lock_guard lock(fileMutex);
  // A repeated call closes the earlier handle under the lock, so no line is being written to it; a
  // failed open leaves logFile null.
  if (logFile) std::fclose(logFile);
  logFile = f;
}

bool mainLogOpen() {
  std::lock_guard lock(fileMutex);
  return logFile != nullptr;
}

void logLine(std::string_view message) {
  {
    std::lock_guard lock(ringMutex);
    ring.push_back(clockTime() + " " + std::string(message));
    while (ring.size() > kRecentLogLines) ring.pop_front();
  }
  {
    std::string line = logDateTime() + " " + std::string(message) + "\n";
    std::lock_guard lock(fileMutex);
    if (logFile) {
      std::fwrite(line.data(), 1, line.size(), logFile);
      std::fflush(logFile);
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  writeSessionLog("log", message);
}

std::vector<std::string> recentLog() {
  std::lock_guard lock(ringMutex);
  return {ring.begin(), ring.end()};
}

void SessionLogSink::set(Writer writer) {
  auto next = writer ? std::make_shared<Slot>(Slot{.write = std::move(writer)}) : nullptr;
  std::unique_lock lock(mutex_);
  // New calls find the new slot from here on, so the old slot's count can only fall.
  std::shared_ptr<Slot> old = std::exchange(slot_, std::move(next));
  // A write is a file append: the wait is as long as the one under way.
  if (old) idle_.wait(lock, [&] { return old->calls == 0; });
}

void SessionLogSink::operator()(std::string_view kind, std::string_view text) const {
  std::shared_ptr<Slot> slot;
  {
    std::lock_guard lock(mutex_);
    if (!slot_) return;
    // Copied and counted in one locked step: set() either sees this call and waits for it, or has
    // already replaced the slot.
    slot = slot_;
    ++slot->calls;
  }
  // Counts down even when the writer throws. done is declared after slot and so destroyed first,
  // while the slot still lives.
  struct Done {
    const SessionLogSink& sink;
    Slot& slot;
    ~Done() {
      std::lock_guard lock(sink.mutex_);
      if (--slot.calls == 0) sink.idle_.notify_all();
    }
  } done{*this, *slot};
  slot->write(kind, text);
}

SessionLogSink& sessionLogWriter() { return part<SessionLogSink>(); }

void writeSessionLog(std::string_view kind, std::string_view text) {
  // sessionLogWriter() aborts when there is no program, and lines may be logged before one is
  // made.
  if (Program::exists()) sessionLogWriter()(kind, text);
}

}  // namespace corvane
