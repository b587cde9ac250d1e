#pragma once
// Runs a call that may fault (a game native, foreign code) so that a fault ends the call instead of the
// process. Windows: a vectored exception handler; POSIX: handlers for SIGSEGV, SIGBUS, SIGILL and SIGFPE.
// The caller must be prepared for the call to stop half-way: it may leave its own state half-done.
namespace corvane::platform {

enum class GuardOutcome { Completed, Faulted };

// Calls call(context) under the guard. Not re-entrant: one guarded call at a time, on one thread.
GuardOutcome runGuarded(void (*call)(void*), void* context);

}  // namespace corvane::platform
