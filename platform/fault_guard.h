#pragma once
// Runs a call that may fault (a game native, foreign code) so that a fault ends the call instead of the
// process. The guard is a last resort: it takes only a hardware fault raised inside the guarded call, on
// the thread that made it, while the call runs; everything else goes where it would have gone without us.
// Windows: a structured handler on the guarded call's own stack frame, so that every handler inside the
// call (the game's, the script hook's) sees the fault first; nothing is registered process-wide.
// POSIX: handlers for SIGSEGV, SIGBUS, SIGILL and SIGFPE that pass every other signal to the handler that
// was there before.
// The caller must be prepared for the call to stop half-way: the frames inside it are abandoned, not
// unwound, and it may leave its own state half-done.
namespace corvane::platform {

enum class GuardOutcome { Completed, Faulted };

// Puts the guard in place before the first guarded call; a second call does nothing. Without it a fault
// in a guarded call is not caught. Call from the thread that loads and unloads the library.
void installFaultGuard();
// Takes the guard away again: the handlers that were there before are back. Call before the library that
// holds the guard is unloaded. A handler that someone installed over ours since is left alone (it may
// still pass signals on to ours).
void removeFaultGuard();

// Calls call(context) under the guard. Not re-entrant: one guarded call at a time, on one thread.
GuardOutcome runGuarded(void (*call)(void*), void* context);

}  // namespace corvane::platform
