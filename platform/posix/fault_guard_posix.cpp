// The fault guard on POSIX: a fault inside the guarded call jumps back to runGuarded. Faults anywhere
// else go to the handler that was there before, as if we had never been installed.
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <atomic>

#include "platform/fault_guard.h"

namespace corvane::platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];
bool installed = false;

sigjmp_buf resume;
std::atomic<bool> guarding{false};
pthread_t guardedThread;

void onFault(int signal, siginfo_t* info, void* context) {
  if (guarding.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), guardedThread)) {
    guarding.store(false, std::memory_order_relaxed);
    siglongjmp(resume, 1);
  }
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    if (kSignals[i] != signal) continue;
    const struct sigaction& old = previous[i];
    if (old.sa_flags & SA_SIGINFO) {
      if (old.sa_sigaction) return old.sa_sigaction(signal, info, context);
    } else if (old.sa_handler != SIG_IGN && old.sa_handler != SIG_DFL && old.sa_handler) {
      return old.sa_handler(signal);
    }
    // Default action: put it back and let the faulting instruction run again into it.
    ::sigaction(signal, &old, nullptr);
    return;
  }
}

void install() {
  struct sigaction action {};
  action.sa_sigaction = onFault;
  // SA_NODEFER: the handler leaves by a jump, so the signal must not stay blocked afterwards.
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) ::sigaction(kSignals[i], &action, &previous[i]);
  installed = true;
}

}  // namespace

// Saving the signal mask costs a system call per guarded call, and SA_NODEFER makes it unnecessary. The
// thread sanitizer, though, only survives a jump out of a signal handler when the mask was saved.
#if defined(__SANITIZE_THREAD__)
constexpr int kSaveMask = 1;
#else
constexpr int kSaveMask = 0;
#endif

GuardOutcome runGuarded(void (*call)(void*), void* context) {
  if (!installed) install();
  if (sigsetjmp(resume, kSaveMask) != 0) return GuardOutcome::Faulted;
  guardedThread = pthread_self();
  guarding.store(true, std::memory_order_relaxed);
  call(context);
  guarding.store(false, std::memory_order_relaxed);
  return GuardOutcome::Completed;
}

}  // namespace corvane::platform
