// The stand-in program against the game link, as later issues and the Windows smoke test run it.
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "program/link/link_server.h"
#include "program/link/snapshot.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/plugin-standin/standin.h"

namespace corvane {
namespace {

class StandInProgram : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("CORVANE_RUNTIME_DIR", runtime_.path().c_str(), 1);
    link_ = std::jthread([this](std::stop_token stop) { runGameLink(stop, pipe_); });
  }
  void TearDown() override {
    // The stop request comes before the join, which would otherwise wait on a link nobody has told
    // to end.
    link_.request_stop();
    link_.join();
  }
  // Runs the program with script; its exit status and what it printed.
  std::pair<int, std::string> run(const std::string& script) {
    // Both file names are reused, so a second run in one test replaces the script; results are
    // read back before that.
    test::writeFile(folder_ / "script.txt", script);
    test::ChildProcess child(corvane::test::builtFile("plugin-standin"),
                             {"--pipe", pipe_, (folder_ / "script.txt").string()},
                             {{"CORVANE_RUNTIME_DIR", runtime_.path().string()}}, (folder_ / "out.txt").string());
    // A child still running after 60 seconds gives -1, which matches neither the 0 nor the 1 the
    // tests expect.
    auto status = child.wait(std::chrono::seconds(60));
    return {status.value_or(-1), test::readFile(folder_ / "out.txt")};
  }
  // Declared before link_ and so destroyed after it: the thread is over before the folders and the
  // pipe name go.
  test::TempFolder runtime_{"corvane-rt"}, folder_{"standin"};
  std::string pipe_ = "StandInTest";
  std::jthread link_;
};

TEST_F(StandInProgram, PassingScriptExitsZeroAndTracesCommands) {
  auto [status, out] = run("connect 10\nhello\nexpect KEYS\nexpect RADIUS\nsnapshots 4 every 50 peds=2\ndisconnect\n");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("< KEYS\t"), std::string::npos) << out;
}

TEST_F(StandInProgram, UnmetExpectationFailsWithTheStep) {
  auto [status, out] = run("connect 10\nhello\nexpect NOSUCHWORD within 300\n");
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("line 3 (expect NOSUCHWORD within 300): expected a command starting with NOSUCHWORD"),
            std::string::npos)
      << out;
}

// Several words match a command field by field: "*" any one field, the count exactly.
TEST_F(StandInProgram, ExpectMatchesEveryFieldOfACommand) {
  // RADIUS comes with one field: "RADIUS *" meets it, while "RADIUS * *" asks for two, so the
  // reject holds here and the same pattern fails as an expect below.
  auto [status, out] = run("connect 10\nhello\nexpect RADIUS * within 3000\nreject RADIUS * *\n");
  EXPECT_EQ(status, 0) << out;
  auto [more, moreOut] = run("connect 10\nhello\nexpect RADIUS * * within 300\n");
  EXPECT_EQ(more, 1);
  EXPECT_NE(moreOut.find("expected the command RADIUS * * within 300 ms"), std::string::npos) << moreOut;
  auto [other, otherOut] = run("connect 10\nhello\nexpect RADIUS 1 within 300\n");
  EXPECT_EQ(other, 1) << otherOut;
}

// In turn: an unknown step, a count that is a word, a hello before any connect, and digits that
// are not hex.
TEST_F(StandInProgram, BadScriptsAreRefused) {
  for (const char* script :
       {"connect 10\nfly away\n", "connect 10\nsnapshots three every 250\n", "hello\n", "connect 10\nsend-hex zz\n"}) {
    auto [status, out] = run(script);
    EXPECT_EQ(status, 1) << script << out;
  }
}

TEST_F(StandInProgram, RecordedSnapshotLinesArePlayedInOrder) {
  // The note and the empty line are skipped and the CRLF ending is accepted, which leaves three
  // snapshots with ms 1, 2 and 3.
  test::writeFile(folder_ / "recorded.jsonl",
                  "# a note\n{\"t\":\"snap\",\"ms\":1}\n\n{\"t\":\"snap\",\"ms\":2}\r\n{\"t\":\"snap\",\"ms\":3}\n");
  auto [status, out] =
      run("connect 10\nhello\nplay " + (folder_ / "recorded.jsonl").string() + " every 20\nwait 200\n");
  EXPECT_EQ(status, 0) << out;
  // The child's exit does not prove that the link thread has taken in the last line, so this waits
  // for it. Ending on 3 shows that the last line was played last.
  ASSERT_TRUE(test::waitUntil([] { return currentWorld() && currentWorld()->MS == 3; }));
  auto [missing, why] = run("connect 10\nplay " + (folder_ / "none.jsonl").string() + " every 20\n");
  EXPECT_EQ(missing, 1);
  EXPECT_NE(why.find("can't read"), std::string::npos) << why;
}

// The script the Windows smoke test plays against Corvane.exe under wine.
TEST_F(StandInProgram, GameLinkScriptPasses) {
  auto [status, out] =
      run(test::readFile((corvane::test::sourceRoot() / "tools/plugin-standin/scripts/gamelink.txt").string()));
  EXPECT_EQ(status, 0) << out;
}

TEST(StandInLine, SnapshotLineIsValidJson) {
  // The third argument comes back as fg and the fourth as the number of peds.
  std::string line = standin::snapshotLine(1, 2, false, 3, 2, 1);
  auto j = nlohmann::json::parse(line);
  EXPECT_EQ(j["t"], "snap");
  EXPECT_EQ(j["peds"].size(), 3u);
  EXPECT_EQ(j["peds"][0]["prot"], true);
  EXPECT_EQ(j["peds"][1]["prot"], false);
  EXPECT_EQ(j["fg"], false);
  EXPECT_EQ(standin::entityId(1, 10).size(), 32u);
}

}  // namespace
}  // namespace corvane
