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

// The jump back to runGuarded. The builtin pair saves and restores only the frame, the resume address
// and the stack, as on Windows, where sigsetjmp also mangles them and calls into the library once more:
// a cost paid on every native call. Leaving the handler by a plain jump is sound because the handler
// runs under the mask it interrupted (SA_NODEFER, an empty sa_mask). The sanitizers must see the jump:
// they take siglongjmp, and the thread sanitizer only survives it with the mask saved.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#if defined(__SANITIZE_THREAD__)
constexpr int kSaveMask = 1;
#else
constexpr int kSaveMask = 0;
#endif
sigjmp_buf resume;
#else
void* resume[5];  // __builtin_setjmp buffer: frame, resume address, stack
#endif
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
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    siglongjmp(resume, 1);
#else
    __builtin_longjmp(resume, 1);
#endif
  }
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal) return passOn(i, signal, info, context);
}

bool isOurs(const struct sigaction& action) { return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == onFault; }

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

GuardOutcome runGuarded(void (*call)(void*), void* context) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  if (sigsetjmp(resume, kSaveMask) != 0) return GuardOutcome::Faulted;
#else
  if (__builtin_setjmp(resume) != 0) return GuardOutcome::Faulted;
#endif
  guardedThread = pthread_self();
  guarding.store(true, std::memory_order_relaxed);
  call(context);
  guarding.store(false, std::memory_order_relaxed);
  return GuardOutcome::Completed;
}

}  // namespace corvane::platform
