// The link to Corvane.exe through the real pipe, with the plug-in in the simulated host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/support/build_paths.h"
#include "tests/support/wait.h"

namespace corvane::test {
namespace {

using simhost::SimHost;

// Each test loads the plug-in into a simulated host and plays the other end of the pipe, either
// with a LinkServer or with a program installed in the game folder. Where there is neither,
// connects fail, which leads the plug-in to look for a program to start. Frames move the simulated
// clock, so retry times are counted in frames, while files written by a started process are
// awaited in real time with waitUntil. Host log lines and the lines the server received are the
// evidence.
std::size_t countLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::size_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

TEST(PluginLink, ConnectsAndSaysHello) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  auto host = startPlugin(folder);
  ASSERT_TRUE(runFramesUntil(*host, [&] { return !server.linesOfType("hello").empty(); }));
  char exe[4096];
  // readlink writes no terminating zero, so the path below is built from the returned length n.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string expected = "{\"t\":\"hello\",\"v\":\"2.1.26\",\"pid\":" + std::to_string(::getpid()) +
                         ",\"game\":1794606036,\"hook\":65792,\"exe\":\"" + std::string(exe, n) + "\"}";
  // The whole line is compared, so the order of the fields counts as well as their values. The pid
  // is the test's own, because the simulated host runs the plug-in inside this process.
  EXPECT_EQ(server.linesOfType("hello")[0], expected);
  EXPECT_EQ(host->logCount("Corvane: connected to Corvane.exe"), 1u);
  EXPECT_EQ(host->logCount("Corvane.exe is missing"), 0u);
}

TEST(PluginLink, MissingProgramIsLoggedOnceAndConnectsAreTriedEachSecond) {
  PrivateRuntimeFolder runtime;
  GameFolder folder;
  auto host = startPlugin(folder);
  // Four frames make one second, so the four frames run after the program is installed span one
  // whole interval between attempts.
  host->setFrameMs(250);
  host->runFrames(40);  // ten seconds
  EXPECT_EQ(host->logCount("Corvane: plugins\\Corvane\\Corvane.exe is missing; reinstall Corvane"), 1u);
  EXPECT_EQ(host->logCount("started Corvane.exe"), 0u);

  // A program added later is started at the next failed attempt.
  auto marker = folder.programFolder() / "starts.txt";
  // The relative name has to end up in the program folder, where marker points. "$@" records the
  // arguments of the start for the comparison below.
  folder.installProgramScript("echo \"$@\" >> starts.txt");
  host->runFrames(4);
  EXPECT_EQ(host->logCount("Corvane: started Corvane.exe"), 1u);
  ASSERT_TRUE(waitUntil([&] { return countLines(marker) == 1; }));
  EXPECT_EQ(readFile(marker), "--pid " + std::to_string(::getpid()) + "\n");
}

TEST(PluginLink, StartsTheProgramAtMostFiveTimesTwentySecondsApart) {
  PrivateRuntimeFolder runtime;
  GameFolder folder;
  folder.installProgramScript("echo started >> starts.txt");
  auto host = startPlugin(folder);
  // One frame is one second here, so the frame counts below read as seconds.
  host->setFrameMs(1000);
  host->runFrame();  // first attempt fails: first start
  EXPECT_EQ(host->logCount("Corvane: started Corvane.exe"), 1u);
  host->runFrames(20);  // 20 s later: not more than 20 s yet
  EXPECT_EQ(host->logCount("Corvane: started Corvane.exe"), 1u);
  host->runFrames(1);  // 21 s after the first start
  EXPECT_EQ(host->logCount("Corvane: started Corvane.exe"), 2u);
  // At 21 s apart, 300 s would leave room for 14 more starts; a total of 5 therefore shows the cap
  // and not a lack of time.
  host->runFrames(300);
  EXPECT_EQ(host->logCount("Corvane: started Corvane.exe"), 5u);
  auto marker = folder.programFolder() / "starts.txt";
  EXPECT_TRUE(waitUntil([&] { return countLines(marker) == 5; }));
}

TEST(PluginLink, AProgramThatCannotStartCountsAsAStart) {
  PrivateRuntimeFolder runtime;
  GameFolder folder;
  std::filesystem::create_directories(folder.programFolder());
  writeFile(folder.programFolder() / "Corvane", "not a program");  // exists but cannot run
  auto host = startPlugin(folder);
  // Each frame alone exceeds the 20 s gap, so eight frames would allow eight tries if failed ones
  // were not counted.
  host->setFrameMs(21'000);
  host->runFrames(8);
  EXPECT_EQ(host->logCount("Corvane: couldn't start Corvane.exe"), 5u);
}

TEST(PluginLink, ReconnectsWithANewHelloAfterTheProgramGoes) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  auto host = startPlugin(folder);
  ASSERT_TRUE(runFramesUntil(*host, [&] { return server.linesOfType("hello").size() == 1; }));
  server.dropClient();
  // The text stops at the bracket and so matches any reason for the loss; the next check then asks
  // for the exact one. Frames of 1 ms keep the clock close to the moment of the loss.
  ASSERT_TRUE(runFramesUntil(
      *host, [&] { return host->logCount("Corvane: lost Corvane.exe (") == 1; }, 1));
  EXPECT_EQ(host->logCount("Corvane: lost Corvane.exe (peek failed), reconnecting"), 1u);
  std::uint64_t lost = SimHost::now();
  ASSERT_TRUE(runFramesUntil(
      *host, [&] { return server.linesOfType("hello").size() == 2; }, 10));
  // 1000 ms for the interval plus 100 ms of slack, which is ten of the 10 ms frames used in the
  // wait.
  EXPECT_LE(SimHost::now() - lost, 1100u);  // the next attempt comes within a second
  EXPECT_EQ(host->logCount("Corvane: connected to Corvane.exe"), 2u);
}

TEST(PluginLink, TheProgramItStartsReceivesTheHello) {
  PrivateRuntimeFolder runtime;
  GameFolder folder;
  folder.installProgram(corvane::test::builtFile("pipeprobe"));
  auto host = startPlugin(folder);
  // Frames of 2 ms: the simulated clock keeps behind real time while the program starts.
  ASSERT_TRUE(runFramesUntil(
      *host, [&] { return host->logCount("Corvane: connected to Corvane.exe") == 1; }, 2));
  EXPECT_EQ(host->logCount("Corvane: started Corvane.exe"), 1u);
  auto received = folder.programFolder() / "received.txt";
  // Two lines are expected from the probe, its own line with the game's pid and then the hello, so
  // waiting for both avoids reading a half-written file.
  ASSERT_TRUE(waitUntil([&] { return countLines(received) == 2; }));
  auto text = readFile(received);
  EXPECT_EQ(text.rfind("game pid " + std::to_string(::getpid()) + "\n{\"t\":\"hello\",", 0), 0u) << text;
}

TEST(PluginLink, CutsCommandLinesAndKeepsTheUnfinishedRest) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  auto host = startPlugin(folder);
  ASSERT_TRUE(runFramesUntil(*host, [&] { return server.connected() && !server.lines().empty(); }));
  // The first piece ends in the middle of the second command, which must stay unlogged until its
  // newline arrives.
  server.send("LOG\tfirst line\r\nLOG\tsecond");
  ASSERT_TRUE(runFramesUntil(*host, [&] { return host->logCount("first line") == 1; }));
  host->runFrames(5);
  EXPECT_EQ(host->logCount("second"), 0u);
  // Completes the second command, whose text keeps its inner tab. A blank line follows, then a LOG
  // with empty text.
  server.send(" part\tand a tab\n\r\nLOG\t\r\n");
  ASSERT_TRUE(runFramesUntil(*host, [&] { return host->logCount("second part\tand a tab") == 1; }));
  auto lines = host->logLines();
  // std::find compares whole lines, unlike logCount, which also matches parts of a line; a
  // leftover carriage return would show only here.
  auto first = std::find(lines.begin(), lines.end(), "first line");
  ASSERT_NE(first, lines.end());  // without its carriage return
  auto second = std::find(lines.begin(), lines.end(), "second part\tand a tab");
  EXPECT_LT(first, second);
  // An empty LOG text still gives a log line. The count is tested first so that back() is not
  // called on an empty list.
  EXPECT_TRUE(runFramesUntil(*host, [&] { return host->logCount("") > 0 && host->logLines().back().empty(); }));
}

// Every command word the plug-in knows has its handler once every area is installed: each is answered,
// none is left to the "not available" line, and words in another case or longer are dropped silently.
TEST(PluginLink, EveryKnownCommandIsHandledAndOtherWordsAreDroppedSilently) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  auto host = startPlugin(folder);
  ASSERT_TRUE(runFramesUntil(*host, [&] { return server.connected() && !server.lines().empty(); }));
  // Only the two upper-case MHASH lines are to be answered. LOG comes last as an end mark:
  // commands are taken in order, so once "done" is logged the others have been read.
  server.send("MHASH\ta\t\nMHASH\tb\tx\nmhash\tc\t\nMHASHX\td\t\n\n\r\nFRAME\nEND\nLOG\tdone\n");
  ASSERT_TRUE(runFramesUntil(*host, [&] { return host->logCount("done") == 1; }));
  EXPECT_TRUE(runFramesUntil(*host, [&] { return server.linesOfType("mhash").size() == 2; }));
  EXPECT_EQ(host->logCount("MHASHX"), 0u);
  EXPECT_EQ(host->logCount("mhash"), 0u);
  EXPECT_EQ(host->logCount("not available"), 0u) << "built commands log nothing of their own";
}

}  // namespace
}  // namespace corvane::test
