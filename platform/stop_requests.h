#pragma once
// Requests from outside to end the program: on POSIX the signals SIGTERM, SIGINT and SIGHUP; on Windows
// the console's Ctrl-C, Ctrl-Break, close, log-off and shut-down events, and the end of the session
// (WM_QUERYENDSESSION, WM_ENDSESSION) or a WM_CLOSE reaching the program's hidden window.
//
// The first request asks the program to stop, so that its shutdown runs as when the game closes; a
// second one ends the process at once (a stop that hangs can still be cut short). Windows ends the
// process as soon as the handler of a close, log-off, shut-down or end of session returns, so those
// handlers hold until the program says its last saves are written (at most kStopHold).
#include <chrono>
#include <functional>
#include <memory>

#include "platform/error.h"

namespace corvane::platform {

// The longest a Windows close, log-off, shut-down or end of session is held for the last saves; the
// system itself ends a process that takes much longer.
inline constexpr std::chrono::milliseconds kStopHold{5000};

class StopRequests {
 public:
  // Stops listening: the system's own handling of these requests comes back.
  virtual ~StopRequests() = default;
  // The program's last saves are written: a held request may let the system end the process.
  virtual void saved() = 0;
};

// Starts listening. onRequest runs once, on a thread of the backend, at the first request; it must only
// ask the program to stop and return. One listener per process, made before the program starts its
// threads (POSIX: the threads started after it leave the signals to it) and ended on the same thread.
Result<std::unique_ptr<StopRequests>> listenForStopRequests(std::function<void()> onRequest);

}  // namespace corvane::platform
