// The fault guard on POSIX: a fault inside the guarded call jumps back to runGuarded. Any other signal,
// on any thread, goes to the handler that was there before, as if we had never been installed.
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <atomic>

#include "platform/fault_guard.h"

namespace corvane::platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction previous[kSignalCount];
// Per signal: ours is installed and previous[i] holds what it replaced. Load and unload thread only.
bool installed[kSignalCount] = {};

sigjmp_buf resume;
std::atomic<bool> guarding{false};
pthread_t guardedThread;

void passOn(int index, int signal, siginfo_t* info, void* context) {
  const struct sigaction& old = previous[index];
  if (old.sa_flags & SA_SIGINFO) {
    if (old.sa_sigaction) return old.sa_sigaction(signal, info, context);
  } else if (old.sa_handler != SIG_IGN && old.sa_handler != SIG_DFL && old.sa_handler) {
    return old.sa_handler(signal);
  }
  // Default action: put it back and let the faulting instruction run again into it.
  ::sigaction(signal, &old, nullptr);
  installed[index] = false;
}

void onFault(int signal, siginfo_t* info, void* context) {
  // si_code above 0: the processor raised it. The same signal sent by kill() is not a fault of the call.
  if (guarding.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), guardedThread) && info &&
      info->si_code > 0) {
    guarding.store(false, std::memory_order_relaxed);
    siglongjmp(resume, 1);
  }
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal) return passOn(i, signal, info, context);
}

bool isOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == onFault;
}

}  // namespace

void installFaultGuard() {
  struct sigaction action {};
  action.sa_sigaction = onFault;
  // SA_NODEFER: the handler leaves by a jump, so the signal must not stay blocked afterwards.
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    if (installed[i]) continue;
    installed[i] = ::sigaction(kSignals[i], &action, &previous[i]) == 0;
  }
}

void removeFaultGuard() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (!installed[i]) continue;
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0 || !isOurs(current)) continue;
    ::sigaction(kSignals[i], &previous[i], nullptr);
    installed[i] = false;
  }
}

// Saving the signal mask costs a system call per guarded call, and SA_NODEFER makes it unnecessary. The
// thread sanitizer, though, only survives a jump out of a signal handler when the mask was saved.
#if defined(__SANITIZE_THREAD__)
constexpr int kSaveMask = 1;
#else
constexpr int kSaveMask = 0;
#endif

GuardOutcome runGuarded(void (*call)(void*), void* context) {
  if (sigsetjmp(resume, kSaveMask) != 0) return GuardOutcome::Faulted;
  guardedThread = pthread_self();
  guarding.store(true, std::memory_order_relaxed);
  call(context);
  guarding.store(false, std::memory_order_relaxed);
  return GuardOutcome::Completed;
}

}  // namespace corvane::platform
