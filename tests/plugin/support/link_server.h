#pragma once
// The program's end of the link for plug-in tests: a pipe server (the platform's own) on a thread of its
// own that collects every line the plug-in sends and can send command lines, drop the client and serve
// again. Lines are kept without their line feed.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pipe.h"

namespace corvane::test {

class LinkServer {
 public:
  LinkServer();  // starts serving the pipe at once
  ~LinkServer();
  std::vector<std::string> lines() const;
  // Lines whose "t" is type.
  std::vector<std::string> linesOfType(const std::string& type) const;
  bool connected() const { return connected_.load(); }
  int connections() const { return connections_.load(); }
  // Queues text to be written to the current client (written by the server's thread).
  void send(const std::string& text);
  // Drops the current client (as a program that exits would) and serves the next one.
  void dropClient();

 private:
  void serve(std::stop_token stop);

  std::unique_ptr<platform::PipeServer> server_;
  mutable std::mutex mutex_;  // guards lines_, partial_, outgoing_, dropRequested_
  std::vector<std::string> lines_;
  std::string partial_;
  std::string outgoing_;
  bool dropRequested_ = false;
  std::atomic<bool> connected_{false};
  std::atomic<int> connections_{0};
  std::jthread thread_;
};

// A private runtime folder for the pipe of this test, set as CORVANE_RUNTIME_DIR while it lives.
class PrivateRuntimeFolder {
 public:
  PrivateRuntimeFolder();
  ~PrivateRuntimeFolder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace corvane::test
