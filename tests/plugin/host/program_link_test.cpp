// End to end: the plug-in in the simulated game starts the real program from its folder, and the
// program receives the hello.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/support/build_paths.h"
#include "tests/support/wait.h"

namespace corvane::test {
namespace {

// The id of the process whose executable is program; 0 when none runs.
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

TEST(ProgramLink, ThePluginStartsTheProgramAndItReceivesTheHello) {
  PrivateRuntimeFolder runtime;
  GameFolder folder;
  TempFolder home{"corvane-home"};
  const char* oldHome = std::getenv("HOME");
  std::string savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", home.path().c_str(), 1);  // the program's session logs go below HOME
  folder.installProgram(corvane::test::builtFile("Corvane"));
  auto log = folder.programFolder() / "logs" / "Corvane.log";
  {
    auto host = startPlugin(folder);
    // Frames of 2 ms, the wait's own pace: the simulated clock keeps behind real time while a real program
    // starts, so the plug-in's restart after 20 s never comes early on a loaded machine.
    EXPECT_TRUE(runFramesUntil(
        *host,
        [&] {
          return std::filesystem::exists(log) &&
                 readFile(log).find("game connected: Corvane.asi 2.1.26, game build 1794606036") != std::string::npos;
        },
        2))
        << (std::filesystem::exists(log) ? readFile(log) : "no log");
    EXPECT_EQ(host->logCount("Corvane: started Corvane.exe"), 1u);
    EXPECT_EQ(host->logCount("Corvane: connected to Corvane.exe"), 1u);
    host->shutdown();
  }
  // The program was started by this process: end it and collect it.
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
