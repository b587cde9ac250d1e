#pragma once
// Single-instance guard: Windows named mutex Local\<name>; POSIX an exclusive lock on a file in the
// runtime folder. The guard is held until the process ends.
#include <string_view>

namespace corvane::platform {

enum class InstanceGuard {
  Acquired,        // this process is the only one
  AlreadyRunning,  // another process holds the guard
  Unavailable,     // the guard could not be created; the caller runs on
};

// Takes the guard called name for the rest of the process's life.
InstanceGuard takeInstanceGuard(std::string_view name);

}  // namespace corvane::platform
