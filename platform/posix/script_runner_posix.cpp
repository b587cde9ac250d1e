#include "platform/script_runner.h"

namespace corvane::platform {

bool scriptRunnerNeedsUV() { return false; }

ScriptCommand pythonScriptCommand(const std::filesystem::path&, const std::filesystem::path& script,
                                  const std::vector<std::string>& arguments) {
  // Debian's own interpreter, never one found first on a changed PATH.
  ScriptCommand command{"/usr/bin/python3", {script.string()}};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace corvane::platform
