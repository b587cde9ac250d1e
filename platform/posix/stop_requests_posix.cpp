#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/stop_requests.h"

namespace corvane::platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Shared with the signal handler, which may only touch lock-free atomics and write(2).
std::atomic<int> requests{0};
std::atomic<int> wakeFd{-1};

void onSignal(int signal) {
  if (requests.fetch_add(1) > 0) {
    // A second request: the process ends at once, as the signal's own default would end it.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  const int saved = errno;
  const char request = 1;
  if (int fd = wakeFd.load(); fd >= 0) (void)!::write(fd, &request, 1);
  errno = saved;
}

sigset_t stopSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int signal : kSignals) ::sigaddset(&set, signal);
  return set;
}

// The handler only writes a byte to a pipe; a thread of ours reads it and runs the program's callback,
// which may take locks and wake other threads as a handler never may. The signals are blocked in the
// listening thread's maker and so in every thread started after it, and open in the listening thread
// alone, so the handler interrupts no call of the program's (a wait would otherwise end with EINTR).
class SignalListener final : public StopRequests {
 public:
  SignalListener(int readFd, int writeFd, std::function<void()> onRequest) : read_(readFd), write_(writeFd) {
    const sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
    thread_ = std::thread([this, run = std::move(onRequest)] { listen(run); });
  }

  // On the thread that made the listener.
  ~SignalListener() override {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
    const char quit = 0;
    (void)!::write(write_, &quit, 1);
    thread_.join();
    wakeFd.store(-1);
    ::close(read_);
    ::close(write_);
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }

  void saved() override {}

  bool install() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      if (::sigaction(kSignals[i], &action, &previous_[i]) != 0) return false;
    return true;
  }

 private:
  void listen(const std::function<void()>& run) {
    const sigset_t set = stopSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    for (;;) {
      char byte = 0;
      ssize_t n = ::read(read_, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || byte == 0) return;
      run();
    }
  }

  int read_, write_;
  struct sigaction previous_[std::size(kSignals)]{};
  sigset_t previousMask_{};
  std::thread thread_;  // joined by the destructor
};

}  // namespace

Result<std::unique_ptr<StopRequests>> listenForStopRequests(std::function<void()> onRequest) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return fail(std::string("can't listen for signals: ") + std::strerror(errno), errno);
  wakeFd.store(fds[1]);
  auto listener = std::make_unique<SignalListener>(fds[0], fds[1], std::move(onRequest));
  if (!listener->install()) return fail(std::string("can't listen for signals: ") + std::strerror(errno), errno);
  return std::unique_ptr<StopRequests>(std::move(listener));
}

}  // namespace corvane::platform
