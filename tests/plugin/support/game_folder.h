#pragma once
// A simulated game installation for plug-in tests: <temp>/game/plugins holding a fresh copy of the
// built plug-in library, and the program folder plugins/Corvane beside it.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/temp_folder.h"
#include "tools/simhost/sim_host.h"

namespace corvane::test {

class GameFolder {
 public:
  GameFolder();
  const std::filesystem::path& plugins() const { return plugins_; }
  std::filesystem::path programFolder() const { return plugins_ / "Corvane"; }
  std::filesystem::path lastNative() const { return programFolder() / "lastnative.bin"; }
  // Copies the plug-in library into the plug-ins folder under name (a new name is a new instance).
  std::filesystem::path installPlugin(const std::string& name = "Corvane.so");
  // Writes an executable shell script as the program.
  void installProgramScript(const std::string& body);
  // Copies an executable as the program.
  void installProgram(const std::filesystem::path& executable);

 private:
  TempFolder root_{"corvane-game"};
  std::filesystem::path plugins_;
};

// Loads a fresh copy of the plug-in from folder and runs vise_plugin_init; fails the test on error.
std::unique_ptr<simhost::SimHost> startPlugin(GameFolder& folder, const std::string& name = "Corvane.so");

// Runs frames (each moving the simulated clock by msPerFrame) until condition holds; false after the
// real-time limit.
bool runFramesUntil(simhost::SimHost& host, const std::function<bool()>& condition, std::uint64_t msPerFrame = 16);

// The 32 slots of a lastnative.bin file (missing slots read as 0).
std::vector<std::uint64_t> readSlots(const std::filesystem::path& file);

}  // namespace corvane::test
