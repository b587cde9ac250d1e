#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/line_process.h"

namespace corvane::platform {
namespace {

std::string trimmed(std::string_view s) {
  while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
  while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
  return std::string(s);
}

class PosixLineProcess final : public LineProcess {
 public:
  PosixLineProcess(pid_t pid, int in, int out) : pid_(pid), in_(in), out_(out) {}
  ~PosixLineProcess() override { kill(); }

  Result<void> writeLine(std::string_view line) override {
    if (in_ < 0) return fail("the helper has ended");
    std::string text(line);
    text += '\n';
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(in_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(std::string("write to the helper: ") + std::strerror(errno), errno);
      done += static_cast<std::size_t>(n);
    }
    return {};
  }

  Result<std::string> readLine(std::chrono::milliseconds limit) override {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = trimmed(std::string_view(buffer_).substr(0, end));
        buffer_.erase(0, end + 1);
        return line;
      }
      if (out_ < 0) return fail("the helper has ended");
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return fail(std::string(kLineTimedOut));
      pollfd p{out_, POLLIN, 0};
      int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) continue;  // the deadline check above answers
      char chunk[4096];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(out_);
        out_ = -1;
        if (!buffer_.empty()) {  // a last line without its line feed
          std::string line = trimmed(buffer_);
          buffer_.clear();
          return line;
        }
        return fail("the helper has ended");
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void kill() override {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    in_ = out_ = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
  }

  std::int64_t pid() const override { return pid_; }

 private:
  pid_t pid_;
  int in_;
  int out_;
  std::string buffer_;  // read past the last line handed out
};

}  // namespace

Result<std::unique_ptr<LineProcess>> startLineProcess(const LineProcessOptions& options) {
  std::vector<std::string> argv{options.program.string()};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno), errno);
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(toChild[0]);
    ::close(toChild[1]);
    return fail(std::string("pipe: ") + std::strerror(e), e);
  }
  // A helper that has gone must not end the program when it is written to.
  ::signal(SIGPIPE, SIG_IGN);
  // posix_spawn, not fork: it does not copy this (large) process, and a missing program fails here.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The program's threads leave the stop signals to one listener, and a mask outlives exec: the helper
  // gets them back, or it could not be ended by them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  ::sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int error = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
    return fail(std::string("can't start ") + argv[0] + ": " + std::strerror(error), error);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  // Not bindToProgram: its list keeps ids after a helper is replaced, and a reused id could be ended at
  // exit. The helper's input closing with this program ends it instead, crash included.
  return std::unique_ptr<LineProcess>(std::make_unique<PosixLineProcess>(pid, toChild[1], fromChild[0]));
}

std::string commandLineOf(const LineProcessOptions& options) {
  std::string line = options.program.string();
  for (const auto& a : options.arguments) line += " " + a;
  return line;
}

}  // namespace corvane::platform
