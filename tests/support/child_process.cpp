/*
 * Starts a program with fork and execv and follows it by polling waitpid. The first status reaped
 * is kept in status_, and from then on no signal is sent, since the kernel may give the pid to
 * another process. The destructor kills and reaps a child that is still running.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace corvane::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, const std::string& captureFile) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  pid_ = ::fork();
  if (pid_ == 0) {
    for (const auto& [k, v] : environment) ::setenv(k.c_str(), v.c_str(), 1);
    if (!captureFile.empty()) {
      int fd = ::open(captureFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    // The null ends the argument list. execv returns only on failure; the child then ends with
    // status 127, through _exit so that the test program's exit handlers do not run in it.
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    kill();
    wait(std::chrono::seconds(10));
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Exit code 3 gives 3; death by SIGKILL gives -9.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      return status_;
    }
    // Checked after waitpid, so a zero time-out still asks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::signal(int number) {
  if (pid_ > 0 && !status_) ::kill(pid_, number);
}

void ChildProcess::kill() {
  if (pid_ > 0 && !status_) ::kill(pid_, SIGKILL);
}

std::string testBinaryFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

}  // namespace corvane::test
