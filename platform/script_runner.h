#pragma once
// How the program runs a Python script that needs only the language's standard library. Windows has no
// Python of its own: uv, which the program fetches, runs the script with a Python it installs for it.
// Elsewhere the system's python3 runs it. Either way the command is started through startChild.
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::platform {

struct ScriptCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments;  // without the program itself
};

// Whether running a script needs uv at hand first.
bool scriptRunnerNeedsUV();

// The command that runs script with its own arguments: Windows "<uv> run --no-project --python 3.12
// <script> <arguments...>", elsewhere "python3 <script> <arguments...>". uv is used only where it is needed.
ScriptCommand pythonScriptCommand(const std::filesystem::path& uv, const std::filesystem::path& script,
                                  const std::vector<std::string>& arguments);

// The uv form of the command, whatever the system.
inline ScriptCommand uvScriptCommand(const std::filesystem::path& uv, const std::filesystem::path& script,
                                     const std::vector<std::string>& arguments) {
  ScriptCommand command{uv, {"run", "--no-project", "--python", "3.12", script.string()}};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace corvane::platform
