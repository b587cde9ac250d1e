#pragma once
// Test harness for the game link: the pipe task on a private pipe, and a raw client that plays the
// plug-in's side byte by byte.
#include <chrono>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/pipe.h"
#include "program/base/program.h"

namespace corvane::test {

// Points the runtime folder of this test program at a private folder (once) and returns a pipe name
// no other test uses.
std::string uniquePipeName();

// Runs the pipe task on its own pipe, in a program of its own, for the harness's lifetime.
class LinkHarness {
 public:
  // The program's limits are the test's to set (a home of jobs that a test fills, say).
  explicit LinkHarness(ProgramLimits limits = {});
  ~LinkHarness();
  const std::string& pipe() const { return pipe_; }

 private:
  Program program_;  // first: made before the pipe task starts, gone after it has been joined
  std::string pipe_;
  std::jthread link_;
};

class RawClient {
 public:
  ~RawClient() { close(); }
  bool connect(const std::string& pipe, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until the program serves this connection (commands queued before that are thrown away), then
  // reads away the markers it sent to find out.
  bool awaitServed();
  // Reads every line that comes within idle, and at least every command the link has queued since
  // awaitServed() (the pipe's task may not have written them yet; at most 10 s), each to onLine.
  void readQueued(std::chrono::milliseconds idle, const std::function<void(const std::string&)>& onLine);
  // Writes all of bytes (waits while the pipe is full); false when the pipe has gone.
  bool send(std::string_view bytes);
  // The next command line (without its line feed), or nothing within timeout.
  std::optional<std::string> nextLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // True when the server closed its end within timeout.
  bool closedByServer(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void close() { platform::pipeClose(client_); }

 private:
  platform::PipeClient client_;
  std::string in_;
  std::uint64_t queuedBefore_ = 0;  // the link's queued commands when awaitServed() returned
  std::uint64_t linesRead_ = 0;     // lines read since then
};

}  // namespace corvane::test
