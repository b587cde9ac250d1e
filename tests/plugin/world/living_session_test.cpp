// End to end: the plug-in in the simulated game starts the real program, streams snapshots to it, and
// the program's log shows the game playing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/support/build_paths.h"
#include "tests/support/wait.h"

namespace corvane::test {
namespace {

pid_t findProcess(const std::filesystem::path& program) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
    if (!ec && exe == program) return static_cast<pid_t>(std::stoi(name));
  }
  return 0;
}

TEST(LivingSession, TheProgramSeesTheGamePlaying) {
  PrivateRuntimeFolder runtime;
  GameFolder folder;
  TempFolder home{"corvane-home"};
  const char* oldHome = std::getenv("HOME");
  std::string savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", home.path().c_str(), 1);
  folder.installProgram(corvane::test::builtFile("Corvane"));
  auto log = folder.programFolder() / "logs" / "Corvane.log";
  {
    auto host = startPlugin(folder);
    // Frames of 2 ms: the simulated clock keeps behind real time while the real program starts.
    EXPECT_TRUE(runFramesUntil(
        *host,
        [&] {
          return std::filesystem::exists(log) &&
                 readFile(log).find("game state: not running -> playing") != std::string::npos;
        },
        2))
        << (std::filesystem::exists(log) ? readFile(log) : "no log");
    host->shutdown();
  }
  auto program = std::filesystem::canonical(folder.programFolder() / "Corvane");
  pid_t pid = findProcess(program);
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTERM);
  bool ended = waitUntil([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(ended);
  if (savedHome.empty()) ::unsetenv("HOME");
  else ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace corvane::test
