#pragma once
// Child processes that run to their end or for as long as they are wanted: installers, checks, one line
// of a speech program, a local server. Each is started hidden (Windows: CREATE_NO_WINDOW and SW_HIDE),
// with this program's environment plus a few variables of its own, in a folder of its own, its
// standard input from a text or nothing, and its output kept in memory, written to a file, or both.
// A child bound to the program ends with it, crash included: Windows puts it into the program's
// kill-on-close job before it runs; POSIX makes it the leader of a process group of its own, which gets
// the parent-death signal and is ended at exit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace corvane::platform {

// The file name of a program on this system: "piper" is "piper.exe" on Windows, "piper" elsewhere.
std::string executableName(std::string_view stem);
// The interpreter of a Python virtual environment: venv\Scripts\python.exe on Windows, venv/bin/python
// elsewhere.
std::filesystem::path venvPython(const std::filesystem::path& venv);

// Whether this process was started hidden: Windows, asked to show no window and without a console
// window of its own; elsewhere always true (there is no window to show).
bool startedHidden();

struct ChildOptions {
  std::filesystem::path program;           // a path (made absolute before the folder changes)
  std::vector<std::string> arguments;      // without the program itself
  std::filesystem::path workingDirectory;  // empty: this program's
  // Variables set on top of this program's environment (a name given twice: the last wins).
  std::vector<std::pair<std::string, std::string>> environment;
  // Written to the child's standard input, which is then closed; the child reads nothing else.
  std::string input;
  // Standard output kept in memory (output()); standard error with it unless separateErrors.
  bool capture = false;
  bool separateErrors = false;  // standard error kept apart (errors()); needs capture
  // Standard output and error also appended to this file (made when missing). With capture the file
  // gets the same bytes as the memory; a file that cannot be opened is left out.
  std::filesystem::path outputFile;
  // At most this much output is kept in memory; the rest is read and dropped.
  std::size_t captureLimit = std::size_t(64) << 20;
  bool bindToProgram = false;
};

class Child {
 public:
  // Leaves a child that still runs running (a bound one still ends with us), except one that has input
  // or captured output still being pumped: that one is ended.
  virtual ~Child() = default;
  virtual std::int64_t pid() const = 0;
  // Waits until the child has ended and its output is read (true), or stop is requested (false).
  virtual bool wait(std::stop_token stop = {}) = 0;
  // True once the child has ended (does not block).
  virtual bool ended() = 0;
  // After the end: "" when the child exited with 0, else "exit status N" or, for a POSIX signal,
  // "signal: <name>".
  virtual std::string exitError() = 0;
  // Ends the child at once (POSIX: its process group); its end still has to be waited for.
  virtual void kill() = 0;
  // What was captured; complete once wait() returned true.
  virtual std::string output() = 0;
  virtual std::string errors() = 0;
};

// Starts the child. An error names the program when it cannot be started (missing, not a program).
// Any thread.
Result<std::unique_ptr<Child>> startChild(const ChildOptions& options);

}  // namespace corvane::platform
