#pragma once
// Processes: the current id, following another process until it ends, starting helper processes, and
// binding helpers so that they end with this program.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/error.h"

namespace corvane::platform {

std::int64_t currentProcessId();

// A process opened for waiting. Windows: OpenProcess(SYNCHRONIZE); Linux: a pidfd.
class ProcessWatch {
 public:
  virtual ~ProcessWatch() = default;
  // Blocks until the process has ended (true) or stop is requested (false).
  virtual bool waitForExit(std::stop_token stop = {}) = 0;
  // True once the process has ended (does not block).
  virtual bool ended() = 0;
};

// Opens process pid for waiting; an error when it does not exist or cannot be opened.
Result<std::unique_ptr<ProcessWatch>> watchProcess(std::int64_t pid);

struct SpawnOptions {
  std::filesystem::path program;
  std::vector<std::string> arguments;      // without the program itself
  std::filesystem::path workingDirectory;  // empty: inherit
  bool newProcessGroup = true;
  bool hideConsole = true;
  // End the child when this program ends, even by a crash where the system allows it (POSIX: the
  // parent-death signal, which fires when the starting thread ends, so start from a long-lived task).
  bool endWithProgram = false;
};

// Starts a process; returns its id. The child inherits no handles but the standard ones.
Result<std::int64_t> spawnProcess(const SpawnOptions& options);

// Makes process pid end when this program ends (Windows: a kill-on-close job object created on first
// use; POSIX: the child is killed when this process exits or is ended by a signal). Failures are ignored.
void bindToProgram(std::int64_t pid);

}  // namespace corvane::platform
