// The real program with and without the game data files in its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane {
namespace {

using test::ChildProcess;
using test::readFile;
using test::TempFolder;
using test::waitUntil;

const std::filesystem::path kFixtures = corvane::test::testsRoot() / "program" / "gamedata" / "fixtures";

// One program run with fresh folders of its own, so no log line of an earlier run can satisfy a
// check. Each test declares its ChildProcess after this struct, so the process object is destroyed
// before the folders are.
struct ProgramRun {
  TempFolder runtime{"corvane-rt"};
  TempFolder dir{"corvane-dir"};
  std::map<std::string, std::string> env() const { return {{"CORVANE_RUNTIME_DIR", runtime.path().string()}}; }
  // Read anew on each call, so that waitUntil sees the lines the program adds meanwhile.
  std::string log() const { return readFile(dir / "logs/Corvane.log"); }
  bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }
};

TEST(GameDataProgram, LoadsTheFilesOfItsFolder) {
  ProgramRun run;
  std::filesystem::copy_file(kFixtures / "locations.txt", run.dir / "locations.txt");
  std::filesystem::copy(kFixtures / "gamedata", run.dir / "gamedata", std::filesystem::copy_options::recursive);
  ChildProcess program(corvane::test::builtFile("Corvane"), {"--dir", run.dir.path().string()}, run.env(),
                       (run.dir / "out.txt").string());
  // The places are loaded before this line is logged, so waiting for it is enough for the checks
  // below.
  ASSERT_TRUE(waitUntil([&] { return run.logHas("runtime game data: "); })) << run.log();
  EXPECT_TRUE(run.logHas("place names: 5 from " + (run.dir / "locations.txt").string())) << run.log();
  EXPECT_TRUE(run.logHas("runtime game data: 7 streets, 4 vehicles, 3 districts points, 8 shops & places (4 new)"))
      << run.log();
  EXPECT_LT(run.log().find("place names: "), run.log().find("runtime game data: ")) << "places load first";
  program.kill();
}

TEST(GameDataProgram, RunsWithoutThem) {
  ProgramRun run;
  ChildProcess program(corvane::test::builtFile("Corvane"), {"--dir", run.dir.path().string()}, run.env(),
                       (run.dir / "out.txt").string());
  // This line is logged even when there is nothing to load. Once it is there, the absence of a
  // places line means that none will come from the start.
  ASSERT_TRUE(waitUntil([&] { return run.logHas("runtime game data: "); })) << run.log();
  EXPECT_TRUE(run.logHas("runtime game data: none (no gamedata\\runtime folder with streets.tsv)")) << run.log();
  EXPECT_FALSE(run.logHas("place names:"));
  // A wait of zero only asks whether the process has already ended.
  EXPECT_FALSE(program.wait(std::chrono::milliseconds(0))) << "the program keeps running";
  program.kill();
}

}  // namespace
}  // namespace corvane
