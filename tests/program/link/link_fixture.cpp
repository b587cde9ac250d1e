/*
 * Provides both ends of a private pipe for the link's tests. LinkHarness installs the link in its
 * own program and runs the pipe task on a thread until the harness is destroyed, while RawClient
 * exchanges raw bytes with that task, polling with short sleeps. Bytes read for lines gather in
 * in_, from which nextLine() cuts one line at a time. awaitServed() has to come before
 * readQueued(), because it sets the counts that tell readQueued() how many commands are still to
 * come.
 */
#include "tests/program/link/link_fixture.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "program/link/commands.h"
#include "program/link/install.h"
#include "program/link/link_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::test {

std::string uniquePipeName() {
  static const TempFolder runtime("corvane-rt");  // for the whole test program
  // Runs once, after the folder exists and before the first harness starts its pipe task. The
  // process id and counter below keep names apart between test programs and within one.
  static const bool pointed = [] { return ::setenv("CORVANE_RUNTIME_DIR", runtime.path().c_str(), 1) == 0; }();
  (void)pointed;
  static std::atomic<int> counter{0};
  return "CorvaneTest" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
}

LinkHarness::LinkHarness(ProgramLimits limits) : program_(limits), pipe_(uniquePipeName()) {
  link::install(program_);
  // The thread gets its own copy of the name, and starts after install() so that the task finds
  // the link in place.
  link_ = std::jthread([name = pipe_](std::stop_token stop) { runGameLink(stop, name); });
}

LinkHarness::~LinkHarness() {
  link_.request_stop();
  link_.join();
}

bool RawClient::connect(const std::string& pipe, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Retried because the harness returns before its thread has necessarily created the pipe.
    if (platform::pipeConnect(pipe, client_) == platform::PipeStatus::Ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool RawClient::awaitServed() {
  if (!waitUntil([&] {
        // A marker sent too early is thrown away, so a new one goes out each round. Several may
        // get through, hence the reading until 50 ms of silence before the counts start.
        sendCmd({"MARK", "start"});
        return nextLine(std::chrono::milliseconds(50)).has_value();
      }))
    return false;
  while (nextLine(std::chrono::milliseconds(50))) {
  }
  queuedBefore_ = linkCounters().commandsQueued;
  linesRead_ = 0;
  return true;
}

void RawClient::readQueued(std::chrono::milliseconds idle, const std::function<void(const std::string&)>& onLine) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    while (auto line = nextLine(idle)) onLine(*line);
    if (linesRead_ >= linkCounters().commandsQueued - queuedBefore_ || std::chrono::steady_clock::now() > limit) return;
    // The full idle time has been waited once; further rounds only fetch commands still owed.
    idle = std::chrono::milliseconds(1);
  }
}

bool RawClient::send(std::string_view bytes) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!bytes.empty()) {
    std::size_t written = 0;
    auto s = platform::pipeWrite(client_, bytes.data(), bytes.size(), written);
    if (s == platform::PipeStatus::Closed || s == platform::PipeStatus::Error) return false;
    bytes.remove_prefix(written);
    // The deadline is looked at only when nothing could be written, so a slow reader that keeps
    // taking bytes does not fail the send.
    if (written == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

std::optional<std::string> RawClient::nextLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Lines already buffered are returned before the pipe is read or the deadline checked. An
    // unfinished line stays in in_ for the next call.
    if (auto end = in_.find('\n'); end != std::string::npos) {
      std::string line = in_.substr(0, end);
      in_.erase(0, end + 1);
      ++linesRead_;
      return line;
    }
    char buffer[65536];
    std::size_t got = 0;
    auto s = platform::pipeRead(client_, buffer, sizeof buffer, got);
    if (s == platform::PipeStatus::Ok && got > 0) {
      in_.append(buffer, got);
      continue;
    }
    if (s == platform::PipeStatus::Closed || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

bool RawClient::closedByServer(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Bytes that arrive while waiting are discarded and do not reach in_, so wanted lines must be
    // read before this call.
    char buffer[4096];
    std::size_t got = 0;
    if (platform::pipeRead(client_, buffer, sizeof buffer, got) == platform::PipeStatus::Closed) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace corvane::test
