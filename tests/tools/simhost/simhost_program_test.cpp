// The simhost program, black-box: it loads the plug-in, runs a scenario file and frames, and says by its
// exit status whether the scenario held.
#include <gtest/gtest.h>

#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/wait.h"

namespace corvane::test {
namespace {

// Starts the simhost program as a child process with its output going to a file, then judges it by
// its exit status, its printed lines and the files it leaves in the game folder. Status 0 means
// the run held, 2 that a scenario step failed, and 1 that the plug-in could not be loaded. The
// tests that install the plug-in first set up a private runtime folder. The test of a killed game
// goes on inside the test process, where a second start on the same folder must find what the dead
// one left.
TEST(SimhostProgram, RunsAScenarioFileAgainstThePlugin) {
  PrivateRuntimeFolder runtime;
  GameFolder folder;
  auto plugin = folder.installPlugin();
  auto output = folder.plugins() / "simhost.out";
  ChildProcess simhost(corvane::test::builtFile("simhost"),
                       {"--plugin", plugin.string(), "--scenario",
                        (corvane::test::sourceRoot() / "tools/simhost/scenarios/faulting_native.scenario").string(),
                        "--frames", "20", "--fast"},
                       {}, output.string());
  auto status = simhost.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0) << readFile(output);
  auto text = readFile(output);
  EXPECT_NE(text.find("[host] Corvane 2.1.26 loaded (DOVU)"), std::string::npos) << text;
  EXPECT_NE(text.find("faulted; switched off for good"), std::string::npos) << text;
  EXPECT_NE(text.find("[scenario over] all 7 steps held\n"), std::string::npos) << text;
  EXPECT_EQ(readSlots(folder.lastNative())[1], 0x1122334455667788ull);
}

TEST(SimhostProgram, AFailedScenarioStepIsExitStatusTwo) {
  PrivateRuntimeFolder runtime;
  GameFolder folder;
  auto plugin = folder.installPlugin();
  auto scenario = folder.plugins() / "bad.scenario";
  writeFile(scenario, "frames 2\nexpect-log a line nobody writes\n# a mark after it\necho later\n");
  auto output = folder.plugins() / "simhost.out";
  ChildProcess simhost(corvane::test::builtFile("simhost"),
                       {"--plugin", plugin.string(), "--scenario", scenario.string(), "--frames", "1", "--fast"}, {},
                       output.string());
  auto status = simhost.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 2);
  // The failure shows when it happens, before the steps after it, and once; the end says which failed.
  std::string text = readFile(output);
  const std::string line = "simhost: line 2: no log line contains \"a line nobody writes\"\n";
  std::size_t failed = text.find(line);
  // This has to stop the test on a miss, as the search below starts from this position.
  ASSERT_NE(failed, std::string::npos) << text;
  EXPECT_LT(failed, text.find("[scenario] later\n")) << text;
  EXPECT_EQ(text.find("line 2: no log line", failed + line.size()), std::string::npos) << text;
  EXPECT_NE(text.find("[scenario over] 1 of 3 steps failed (line 2)\n"), std::string::npos) << text;
}

TEST(SimhostProgram, RefusesALibraryWithoutEntryPoints) {
  GameFolder folder;
  auto fake = folder.plugins() / "fake.so";
  // The file exists but holds plain text, so loading it is what fails.
  writeFile(fake, "not a library");
  auto output = folder.plugins() / "simhost.out";
  ChildProcess simhost(corvane::test::builtFile("simhost"), {"--plugin", fake.string(), "--frames", "1"}, {},
                       output.string());
  auto status = simhost.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  EXPECT_NE(readFile(output).find("simhost: can't load"), std::string::npos);
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

// The game dies for real while a native runs: the mapped lastnative.bin already holds the hash, and the
// next start switches it off, says so and reports it once.
TEST(SimhostProgram, AGameKilledInsideANativeSwitchesItOffAtTheNextStart) {
  PrivateRuntimeFolder runtime;
  GameFolder folder;
  auto plugin = folder.installPlugin();
  auto scenario = folder.plugins() / "freeze.scenario";
  // The hang step makes the native one that does not return, so the call step after it keeps the
  // program inside. That is why no frame count is given: the program is not meant to end by
  // itself.
  writeFile(scenario, "frames 2\nhang 0x0badc0de0badc0de\ncall 0x0badc0de0badc0de 7\n");
  auto output = folder.plugins() / "simhost.out";
  {
    ChildProcess simhost(corvane::test::builtFile("simhost"),
                         {"--plugin", plugin.string(), "--scenario", scenario.string(), "--fast"}, {}, output.string());
    // Slot 0 holds the hash of the native now running. Waiting for it there makes the kill land
    // during the call and not before it. The file may not exist at first, so that is tested before
    // it is read.
    ASSERT_TRUE(waitUntil([&] {
      return std::filesystem::exists(folder.lastNative()) && readSlots(folder.lastNative())[0] == 0x0badc0de0badc0deull;
    }));
    simhost.kill();
    // Waits for the killed process to be gone before the next start uses the same folder.
    simhost.wait();
  }
  // The link server is made only now, so a natfault line in it can only come from the second
  // start.
  LinkServer server;
  auto host = startPlugin(folder, "Corvane-after.so");
  EXPECT_EQ(
      host->logCount("Corvane: the game closed while native 0x0badc0de0badc0de was running; switched off for good"),
      1u);
  // The hash has moved from slot 0, which is 0 when no native runs, to slot 1, which names the one
  // switched off.
  auto slots = readSlots(folder.lastNative());
  EXPECT_EQ(slots[0], 0u);
  EXPECT_EQ(slots[1], 0x0badc0de0badc0deull);
  // The report goes out while frames run, so they are run until it arrives. It gives the hash as
  // 16 hex digits without 0x, the leading zero kept.
  ASSERT_TRUE(runFramesUntil(*host, [&] { return !server.linesOfType("natfault").empty(); }));
  EXPECT_EQ(server.linesOfType("natfault")[0], "{\"t\":\"natfault\",\"h\":\"0badc0de0badc0de\"}");
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

// With a scripts folder beside plugins, the simulated game runs the two scripts the plug-in writes there,
// and what they save lands in .data with this start's session tag.
TEST(SimhostProgram, RunsThePluginsGameUiScripts) {
  PrivateRuntimeFolder runtime;
  GameFolder folder;
  auto plugin = folder.installPlugin();
  auto scripts = folder.plugins().parent_path() / "scripts";
  // The folder has to be there before the program starts, since the plug-in writes its scripts
  // into it.
  std::filesystem::create_directories(scripts);
  auto output = folder.plugins() / "simhost.out";
  ChildProcess simhost(corvane::test::builtFile("simhost"), {"--plugin", plugin.string(), "--frames", "30", "--fast"},
                       {}, output.string());
  auto status = simhost.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0) << readFile(output);
  EXPECT_EQ(readFile(output).find("didn't run"), std::string::npos) << readFile(output);
  std::string ui = readFile(scripts / "corvane_ui.luau");
  std::size_t at = ui.find("local SESSION = \"");
  ASSERT_NE(at, std::string::npos);
  // 17 is the length of the text searched for, its opening quote included. If it were found at
  // 100, the tag would start at 117, and a closing quote at 125 would give 125 - 100 - 17 = 8
  // characters.
  std::string tag = ui.substr(at + 17, ui.find('"', at + 17) - at - 17);
  // The whole file is compared, so anything saved under another tag fails too.
  EXPECT_EQ(readFile(scripts / ".data" / "corvane_ui.json"), "{\"out\": \"" + tag + "|1|0||ready\"}");
  std::string apps = readFile(scripts / ".data" / "corvane_apps.json");
  EXPECT_NE(apps.find("|1|0|1a|"), std::string::npos)
      << "the UI kit, no phone open, the HUD drawn, world audio: " << apps;
}

}  // namespace
}  // namespace corvane::test
