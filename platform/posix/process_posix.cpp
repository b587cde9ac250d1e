#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/process.h"

namespace corvane::platform {
namespace {

class PidfdWatch final : public ProcessWatch {
 public:
  explicit PidfdWatch(int fd) : fd_(fd) {}
  ~PidfdWatch() override { ::close(fd_); }
  void waitForExit() override {
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
  }
  bool ended() override {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  int fd_;
};

std::mutex boundMutex;
std::set<pid_t> boundChildren;  // guarded by boundMutex

void endBoundChildren() {
  std::lock_guard lock(boundMutex);
  for (pid_t pid : boundChildren) ::kill(pid, SIGTERM);
  boundChildren.clear();
}

}  // namespace

std::int64_t currentProcessId() { return ::getpid(); }

Result<std::unique_ptr<ProcessWatch>> watchProcess(std::int64_t pid) {
  if (pid <= 0) return fail("no such process", ESRCH);
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd < 0) return fail(std::string("can't open the process: ") + std::strerror(errno), errno);
  return std::unique_ptr<ProcessWatch>(std::make_unique<PidfdWatch>(fd));
}

Result<std::int64_t> spawnProcess(const SpawnOptions& options) {
  std::vector<std::string> argv{options.program.string()};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::string dir = options.workingDirectory.string();
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) return fail(std::string("can't start ") + argv[0] + ": " + std::strerror(errno), errno);
  if (pid == 0) {
    if (options.newProcessGroup) ::setpgid(0, 0);
    if (options.endWithProgram) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
    }
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (options.endWithProgram) bindToProgram(pid);
  return static_cast<std::int64_t>(pid);
}

void bindToProgram(std::int64_t pid) {
  if (pid <= 0) return;
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(endBoundChildren); });
  std::lock_guard lock(boundMutex);
  boundChildren.insert(static_cast<pid_t>(pid));
}

}  // namespace corvane::platform
