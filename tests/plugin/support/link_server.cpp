/*
 * Serves a pipe on a background thread: it waits for a client, writes queued text, cuts what
 * arrives into lines, and waits again once that client is gone. Test and server threads share the
 * lines, the outgoing text and the drop request under one mutex. The runtime folder sets a
 * process-wide variable, so a test makes it before the server.
 */
#include "tests/plugin/support/link_server.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace corvane::test {

LinkServer::LinkServer() {
  auto server = platform::createPipeServer(platform::kPipeName);
  if (!server) throw std::runtime_error("can't serve the pipe: " + server.error().message);
  server_ = std::move(*server);
  // Started last, because serve uses server_ from its first step.
  thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

LinkServer::~LinkServer() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> LinkServer::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LinkServer::linesOfType(const std::string& type) const {
  std::vector<std::string> out;
  // The match covers the start of the line, so "t" must be the first key, without spaces. The
  // closing quote keeps "snap" from matching "snapshot".
  std::string prefix = "{\"t\":\"" + type + "\"";
  for (auto& line : lines())
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

void LinkServer::send(const std::string& text) {
  std::lock_guard lock(mutex_);
  outgoing_ += text;
}

void LinkServer::dropClient() {
  std::lock_guard lock(mutex_);
  dropRequested_ = true;
}

void LinkServer::serve(std::stop_token stop) {
  while (!stop.stop_requested()) {
    auto waited = server_->waitForClient(stop);
    if (!waited || !*waited) return;
    connected_ = true;
    ++connections_;
    char buffer[65536];
    for (;;) {
      if (stop.stop_requested()) return;
      std::string out;
      bool drop = false;
      {
        std::lock_guard lock(mutex_);
        // Taking the text under the lock and writing it after the lock is released keeps send()
        // from waiting on the pipe. Text queued while nobody is connected stays for the next
        // client.
        out.swap(outgoing_);
        drop = dropRequested_;
        dropRequested_ = false;
      }
      if (drop) break;
      if (!out.empty() && !server_->write(out)) break;
      auto read = server_->read(buffer);
      if (!read) break;
      // Zero bytes means nothing has arrived yet, not a lost client; the pause keeps the loop from
      // spinning.
      if (*read == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      std::lock_guard lock(mutex_);
      partial_.append(buffer, *read);
      // One read may end in mid-line: "a\nb" stores "a" and keeps "b" until its line feed comes.
      for (auto nl = partial_.find('\n'); nl != std::string::npos; nl = partial_.find('\n')) {
        lines_.push_back(partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
      }
    }
    connected_ = false;
    server_->disconnect();
    std::lock_guard lock(mutex_);
    // An unfinished line must not run into the next client's first line.
    partial_.clear();
  }
}

PrivateRuntimeFolder::PrivateRuntimeFolder() {
  // mkdtemp writes the made name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/corvane-link-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
  ::chmod(path_.c_str(), 0700);
  ::setenv("CORVANE_RUNTIME_DIR", path_.c_str(), 1);
}

PrivateRuntimeFolder::~PrivateRuntimeFolder() {
  ::unsetenv("CORVANE_RUNTIME_DIR");
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace corvane::test
