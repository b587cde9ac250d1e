#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <stop_token>

#include "platform/posix/bound_children.h"
#include "platform/process.h"

namespace corvane::platform {
namespace {

class PidfdWatch final : public ProcessWatch {
 public:
  explicit PidfdWatch(int fd) : fd_(fd) {}
  ~PidfdWatch() override { ::close(fd_); }
  bool waitForExit(std::stop_token stop) override {
    // The stop wakes the poll through an event descriptor of its own.
    int wake = ::eventfd(0, EFD_CLOEXEC);
    int result;
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
    {
      std::stop_callback onStop(stop, [wake] {
        if (wake >= 0) (void)::eventfd_write(wake, 1);
      });
      while ((result = ::poll(p, wake >= 0 ? 2 : 1, -1)) < 0 && errno == EINTR) {
      }
    }
    if (wake >= 0) ::close(wake);
    return result > 0 && (p[0].revents & POLLIN);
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

// A child that leads a process group of its own takes its group with it (a server's own helpers).
void endBoundChildren() {
  std::lock_guard lock(boundMutex);
  for (pid_t pid : boundChildren) {
    if (::getpgid(pid) == pid) ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
  }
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
    // The program's threads leave the stop signals to one listener, and a mask outlives exec: the
    // helper gets them back, or it could not be ended by them.
    sigset_t none;
    ::sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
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

namespace posix {

void forgetBoundChild(pid_t pid) {
  std::lock_guard lock(boundMutex);
  boundChildren.erase(pid);
}

}  // namespace posix
}  // namespace corvane::platform
