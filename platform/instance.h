#pragma once
// Single-instance guard: Windows named mutex Local\<name>; POSIX an exclusive lock on a file in the
// runtime folder. The guard is held until it is released or the process ends.
#include <string_view>

namespace corvane::platform {

enum class InstanceGuard {
  Acquired,        // this process is the only one
  AlreadyRunning,  // another process holds the guard
  Unavailable,     // the guard could not be created; the caller runs on
};

// Takes the guard called name until releaseInstanceGuard or the end of the process. Once per process.
InstanceGuard takeInstanceGuard(std::string_view name);

// Gives the guard back, so that a new instance may start before this process has quite ended. Nothing
// when none is held. The thread that took it.
void releaseInstanceGuard();

}  // namespace corvane::platform
