#pragma once
// A resident helper process spoken to in lines: requests go to its standard input, answers come back on
// its standard output. The helper ends with this program, crash included: Windows puts it in the
// program's kill-on-close job; on POSIX its input closes with the program, and a helper must end at the
// end of its input. Its standard error is discarded. Not thread-safe: the owner
// serialises calls (one request at a time is the protocol anyway).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace corvane::platform {

// The error text of a read that ran out of time.
inline constexpr std::string_view kLineTimedOut = "timed out";

struct LineProcessOptions {
  // A path, or a bare name looked up the system's way (PATH).
  std::filesystem::path program;
  std::vector<std::string> arguments;  // without the program itself
};

class LineProcess {
 public:
  virtual ~LineProcess() = default;  // kills the helper if it still runs
  // Writes the line and a line feed. An error when the helper has gone.
  virtual Result<void> writeLine(std::string_view line) = 0;
  // The next line without its line feed and with surrounding white space trimmed; kLineTimedOut when
  // none came within limit; an error at the end of the helper's output.
  virtual Result<std::string> readLine(std::chrono::milliseconds limit) = 0;
  // Ends the helper at once and waits for it; further reads and writes fail.
  virtual void kill() = 0;
  virtual std::int64_t pid() const = 0;
};

// Starts the helper with its standard input and output connected to the returned object, no window
// (Windows: CREATE_NO_WINDOW, hidden) and no other inherited handle.
Result<std::unique_ptr<LineProcess>> startLineProcess(const LineProcessOptions& options);

// The command line Windows is given for these options (arguments quoted the way CommandLineToArgvW
// reads them back); on POSIX the same text, for messages and tests.
std::string commandLineOf(const LineProcessOptions& options);

}  // namespace corvane::platform
