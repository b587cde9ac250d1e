// Child processes on POSIX: fork and exec from one long-lived thread, so that the parent-death signal
// (which fires when the thread that forked ends, not the process) stays armed for the program's life;
// one pump thread per child writes its input and reads its output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/child_process.h"
#include "platform/posix/bound_children.h"
#include "platform/process.h"

extern char** environ;

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// The thread every child is forked from. Made on first use, joined at exit.
class Spawner {
 public:
  Spawner() : thread_([this] { loop(); }) {}
  ~Spawner() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  template <class F>
  auto run(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    {
      std::lock_guard lock(mutex_);
      work_.emplace_back([&task] { task(); });
    }
    wake_.notify_all();
    return result.get();
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return done_ || !work_.empty(); });
      if (work_.empty()) return;
      auto next = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      next();
      lock.lock();
    }
  }
  std::mutex mutex_;  // guards work_ and done_
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the fields above exist
};

Spawner& spawner() {
  static Spawner instance;
  return instance;
}

void closeQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string signalName(int number) {
  const char* name = ::strsignal(number);
  std::string text = name ? name : std::to_string(number);
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class PosixChild final : public Child {
 public:
  PosixChild(pid_t pid, bool group, bool bound, std::size_t limit)
      : pid_(pid), group_(group), bound_(bound), limit_(limit) {
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  }
  ~PosixChild() override {
    stopPump_ = true;
    // Its pipes close with the pump: a child whose output is read is ended first, as on Windows.
    if (pump_.joinable()) {
      kill();
      pump_.join();
    }
    closeQuietly(in_);
    closeQuietly(out_);
    closeQuietly(err_);
    closeQuietly(file_);
    closeQuietly(pidfd_);
    reap(false);
  }

  void startPump(int in, int out, int err, int file, std::string input) {
    in_ = in;
    out_ = out;
    err_ = err;
    file_ = file;
    input_ = std::move(input);
    if (in_ >= 0 || out_ >= 0 || err_ >= 0) pump_ = std::thread([this] { pump(); });
  }

  std::int64_t pid() const override { return pid_; }

  bool wait(std::stop_token stop) override {
    if (!waitExit(stop)) return false;
    if (pump_.joinable()) pump_.join();
    return true;
  }

  bool ended() override { return reap(false); }

  std::string exitError() override {
    std::lock_guard lock(mutex_);
    if (!reaped_ || (WIFEXITED(status_) && WEXITSTATUS(status_) == 0)) return {};
    if (WIFEXITED(status_)) return "exit status " + std::to_string(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_)) return "signal: " + signalName(WTERMSIG(status_));
    return "exit status " + std::to_string(status_);
  }

  void kill() override {
    std::lock_guard lock(mutex_);
    if (reaped_) return;
    if (group_) ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }

  std::string output() override {
    std::lock_guard lock(mutex_);
    return output_;
  }
  std::string errors() override {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  // Collects the exit status once; true when the child has ended.
  bool reap(bool block) {
    std::lock_guard lock(mutex_);
    if (reaped_) return true;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got != pid_) return false;
    status_ = status;
    reaped_ = true;
    exitedAt_ = std::chrono::steady_clock::now();
    if (bound_) posix::forgetBoundChild(pid_);
    return true;
  }

  bool waitExit(std::stop_token stop) {
    if (reap(false)) return true;
    if (pidfd_ < 0) {  // a kernel without pidfd: look every 50 ms
      while (!stop.stop_requested()) {
        if (reap(false)) return true;
        std::this_thread::sleep_for(50ms);
      }
      return false;
    }
    int wake = ::eventfd(0, EFD_CLOEXEC);
    {
      std::stop_callback onStop(stop, [wake] {
        if (wake >= 0) (void)::eventfd_write(wake, 1);
      });
      pollfd p[2] = {{pidfd_, POLLIN, 0}, {wake, POLLIN, 0}};
      while (!stop.stop_requested()) {
        int ready = ::poll(p, wake >= 0 ? 2 : 1, wake >= 0 ? -1 : 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && (p[0].revents & POLLIN)) break;
      }
    }
    if (wake >= 0) ::close(wake);
    if (stop.stop_requested() && !reap(false)) return false;
    return reap(true);
  }

  void keep(std::string& into, const char* data, std::size_t n) {
    std::lock_guard lock(mutex_);
    std::size_t room = limit_ - std::min(limit_, into.size());
    into.append(data, std::min(n, room));
  }

  // Writes the input and reads the output until both pipes are done. A grandchild that holds the
  // output open past the child's end is given 5 s, then left.
  void pump() {
    std::size_t written = 0;
    if (in_ >= 0 && input_.empty()) closeQuietly(in_);
    char buffer[65536];
    while (!stopPump_ && (in_ >= 0 || out_ >= 0 || err_ >= 0)) {
      {
        std::lock_guard lock(mutex_);
        if (reaped_ && std::chrono::steady_clock::now() - exitedAt_ > 5s) break;
      }
      pollfd p[3];
      int n = 0;
      int outAt = -1, errAt = -1, inAt = -1;
      if (out_ >= 0) outAt = n, p[n++] = {out_, POLLIN, 0};
      if (err_ >= 0) errAt = n, p[n++] = {err_, POLLIN, 0};
      if (in_ >= 0) inAt = n, p[n++] = {in_, POLLOUT, 0};
      int ready = ::poll(p, static_cast<nfds_t>(n), 100);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) break;
      if (ready == 0) {
        (void)reap(false);
        continue;
      }
      for (int which : {outAt, errAt}) {
        if (which < 0 || !(p[which].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        int& fd = which == outAt ? out_ : err_;
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          closeQuietly(fd);
          continue;
        }
        keep(which == errAt ? errors_ : output_, buffer, static_cast<std::size_t>(got));
        if (file_ >= 0) (void)!::write(file_, buffer, static_cast<std::size_t>(got));
      }
      if (inAt >= 0 && (p[inAt].revents & (POLLOUT | POLLERR | POLLHUP))) {
        ssize_t put = ::write(in_, input_.data() + written, input_.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
          closeQuietly(in_);
        } else {
          written += static_cast<std::size_t>(put);
          if (written >= input_.size()) closeQuietly(in_);
        }
      }
    }
    closeQuietly(in_);
  }

  const pid_t pid_;
  const bool group_;
  const bool bound_;
  const std::size_t limit_;
  int pidfd_ = -1;
  // The pump's descriptors: only the pump touches them while it runs.
  int in_ = -1, out_ = -1, err_ = -1, file_ = -1;
  std::string input_;
  std::atomic<bool> stopPump_{false};
  std::thread pump_;
  std::mutex mutex_;  // guards output_, errors_, reaped_, status_ and exitedAt_
  std::string output_;
  std::string errors_;
  bool reaped_ = false;
  int status_ = 0;
  std::chrono::steady_clock::time_point exitedAt_;
};

// name=value of this program's environment with the child's own variables on top.
std::vector<std::string> environmentFor(const ChildOptions& options) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    merged[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
  }
  for (const auto& [name, value] : options.environment) merged[name] = value;
  std::vector<std::string> out;
  out.reserve(merged.size());
  for (const auto& [name, value] : merged) out.push_back(name + "=" + value);
  return out;
}

std::string errnoText(int e) { return std::strerror(e); }

}  // namespace

std::string executableName(std::string_view stem) { return std::string(stem); }

bool startedHidden() { return true; }

std::filesystem::path venvPython(const std::filesystem::path& venv) { return venv / "bin" / "python"; }

Result<std::unique_ptr<Child>> startChild(const ChildOptions& options) {
  std::error_code ec;
  std::filesystem::path program = options.program;
  if (program.has_parent_path()) program = std::filesystem::absolute(program, ec);
  const std::string where = "can't start " + options.program.string();
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> envText = environmentFor(options);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string dir = options.workingDirectory.string();
  const bool searchPath = !program.has_parent_path();

  // The descriptors: ours (kept) and the child's ends (closed here once it has them).
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, failPipe[2] = {-1, -1};
  int file = -1, nullIn = -1, nullOut = -1;
  auto cleanup = [&] {
    for (int* fd : {&inPipe[0], &inPipe[1], &outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &failPipe[0],
                    &failPipe[1], &file, &nullIn, &nullOut})
      closeQuietly(*fd);
  };
  auto pipeFailed = [&]() -> Result<std::unique_ptr<Child>> {
    int e = errno;
    cleanup();
    return fail(where + ": " + errnoText(e), e);
  };
  if (!options.outputFile.empty())
    file = ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (!options.input.empty() && ::pipe2(inPipe, O_CLOEXEC) != 0) return pipeFailed();
  if (options.capture && ::pipe2(outPipe, O_CLOEXEC) != 0) return pipeFailed();
  if (options.capture && options.separateErrors && ::pipe2(errPipe, O_CLOEXEC) != 0) return pipeFailed();
  if (::pipe2(failPipe, O_CLOEXEC) != 0) return pipeFailed();
  nullIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  nullOut = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int childIn = inPipe[0] >= 0 ? inPipe[0] : nullIn;
  const int childOut = outPipe[1] >= 0 ? outPipe[1] : file >= 0 ? file : nullOut;
  const int childErr = errPipe[1] >= 0 ? errPipe[1] : childOut;
  const bool bound = options.bindToProgram;
  const pid_t parent = ::getpid();
  // A helper that has gone must not end the program when its input is written to.
  ::signal(SIGPIPE, SIG_IGN);

  pid_t pid = spawner().run([&]() -> pid_t {
    pid_t child = ::fork();
    if (child != 0) return child;
    // In the child: only calls that are safe after fork, then exec.
    sigset_t none;
    ::sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::setpgid(0, 0);
    if (bound) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
    }
    int report = failPipe[1];
    auto failHere = [report] {
      int e = errno;
      (void)!::write(report, &e, sizeof e);
      ::_exit(127);
    };
    // Move the child's ends above 2 first, so that dup2 onto 0..2 cannot close one still needed.
    int in = ::fcntl(childIn, F_DUPFD, 10), out = ::fcntl(childOut, F_DUPFD, 10), err = ::fcntl(childErr, F_DUPFD, 10);
    if (in < 0 || out < 0 || err < 0) failHere();
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) failHere();
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) failHere();
    // Nothing else of this program leaks into the child; the report pipe closes on exec by itself.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != report) ::close(fd);
    if (searchPath) ::execvpe(args[0], args.data(), envp.data());
    else ::execve(args[0], args.data(), envp.data());
    failHere();
    return 0;
  });
  if (pid < 0) {
    int e = errno;
    cleanup();
    return fail(where + ": " + errnoText(e), e);
  }
  closeQuietly(failPipe[1]);
  int execError = 0;
  ssize_t got;
  while ((got = ::read(failPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  if (got > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    cleanup();
    return fail(where + ": " + errnoText(execError), execError);
  }
  if (bound) bindToProgram(pid);
  auto made = std::make_unique<PosixChild>(pid, true, bound, options.captureLimit);
  // Our ends go to the pump; the child's ends close here.
  int keepIn = inPipe[1], keepOut = outPipe[0], keepErr = errPipe[0];
  int keepFile = options.capture ? file : -1;
  inPipe[1] = outPipe[0] = errPipe[0] = -1;
  if (keepFile >= 0) file = -1;
  cleanup();
  made->startPump(keepIn, keepOut, keepErr, keepFile, options.input);
  return std::unique_ptr<Child>(std::move(made));
}

}  // namespace corvane::platform
