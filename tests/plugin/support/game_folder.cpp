/*
 * Builds a throwaway game installation on disk, loads the plug-in copied into it into a simulated
 * host, and steps that host until a test's condition holds. startPlugin copies, loads and then
 * initialises the library, and the host it returns is what runFramesUntil drives.
 */
#include "tests/plugin/support/game_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "tests/support/build_paths.h"
#include "tests/support/wait.h"

namespace corvane::test {

GameFolder::GameFolder() : plugins_(root_.path() / "game" / "plugins") {
  // An installation always has the program's folder; the program file itself is up to each test.
  std::filesystem::create_directories(plugins_ / "Corvane");
}

std::filesystem::path GameFolder::installPlugin(const std::string& name) {
  auto target = plugins_ / name;
  std::filesystem::copy_file(corvane::test::builtFile("corvane_plugin"), target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

void GameFolder::installProgramScript(const std::string& body) {
  std::filesystem::create_directories(programFolder());
  auto path = programFolder() / "Corvane";
  // The shebang line is written here, so body holds just the shell commands.
  writeFile(path, "#!/bin/sh\n" + body + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

void GameFolder::installProgram(const std::filesystem::path& executable) {
  std::filesystem::create_directories(programFolder());
  std::filesystem::copy_file(executable, programFolder() / "Corvane",
                             std::filesystem::copy_options::overwrite_existing);
}

std::unique_ptr<simhost::SimHost> startPlugin(GameFolder& folder, const std::string& name) {
  auto host = std::make_unique<simhost::SimHost>();
  std::string error;
  // A failed EXPECT marks the test as failed but goes on, so init still runs and the caller gets a
  // host to use.
  EXPECT_TRUE(host->load(folder.installPlugin(name), error)) << error;
  EXPECT_EQ(host->init(), 0);
  return host;
}

bool runFramesUntil(simhost::SimHost& host, const std::function<bool()>& condition, std::uint64_t msPerFrame) {
  host.setFrameMs(msPerFrame);
  // The frames run on the simulated clock: a loaded machine only makes them slower, so the real-time
  // limit is wide.
  return waitUntil(
      [&] {
        // The frame comes before the check, so the condition sees what the new frame has done.
        host.runFrame();
        return condition();
      },
      std::chrono::seconds(90));
}

std::vector<std::uint64_t> readSlots(const std::filesystem::path& file) {
  std::vector<std::uint64_t> slots(32, 0);
  std::string bytes = readFile(file);
  // Whole 8-byte slots are copied, 256 bytes at most: a 20-byte file fills 20 / 8 * 8 = 16 bytes,
  // so 2 slots, and the other 30 stay 0.
  std::memcpy(slots.data(), bytes.data(), std::min<std::size_t>(bytes.size() / 8 * 8, 256));
  return slots;
}

}  // namespace corvane::test
