/*
 * Sends Python scripts through uv on Windows: uv is reported as required, and building the command
 * is left to uvScriptCommand.
 */
#include "platform/script_runner.h"

namespace corvane::platform {

bool scriptRunnerNeedsUV() { return true; }

ScriptCommand pythonScriptCommand(const std::filesystem::path& uv, const std::filesystem::path& script,
                                  const std::vector<std::string>& arguments) {
  return uvScriptCommand(uv, script, arguments);
}

}  // namespace corvane::platform
