/*
 * Checks the program log through three outlets: the bounded list of recent lines in memory, the
 * file under the given folder, and the session log, whose writer can be swapped while other
 * threads call it. The tests share that state across the process, so those that set a session
 * writer clear it with null before they end. The collecting vectors sit at namespace scope so that
 * a plain function can serve as writer.
 */
#include "program/base/log.h"
#include "program/base/text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>
#include <thread>

#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane {
namespace {

std::vector<std::string> kinds, texts;
void recordDoc(std::string_view kind, std::string_view text) {
  kinds.emplace_back(kind);
  texts.emplace_back(text);
}

TEST(Log, RingKeepsTheLast300Lines) {
  for (int i = 1; i <= 301; ++i) logf("line {}", i);
  auto ring = recentLog();
  ASSERT_EQ(ring.size(), kRecentLogLines);
  EXPECT_TRUE(std::regex_match(ring.front(), std::regex(R"(\d\d:\d\d:\d\d line 2)"))) << ring.front();
  EXPECT_TRUE(std::regex_match(ring.back(), std::regex(R"(\d\d:\d\d:\d\d line 301)"))) << ring.back();
}

TEST(Log, FileLinesCarryDateAndTimeAndTheSessionLogGetsKindLog) {
  test::TempFolder dir;
  openMainLog(dir.path());
  sessionLogWriter().set(recordDoc);
  logf("Corvane {} starting in {} (game pid {})", "2.1.26", "/x", 0);
  // 2.25 is exact in binary and lies halfway, so one decimal rounds to the even digit: 2.2.
  logf("{} {} {:.1f} {}", std::string("text"), 7, 2.25, quote("q"));
  sessionLogWriter().set(nullptr);
  auto file = test::readFile(dir / "logs/Corvane.log");
  EXPECT_TRUE(
      std::regex_match(file, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Corvane 2\.1\.26 starting in /x \(game pid 0\)
\d{4}/\d\d/\d\d \d\d:\d\d:\d\d text 7 2\.2 "q"
)"))) << file;
  EXPECT_EQ(kinds, (std::vector<std::string>{"log", "log"}));
  EXPECT_EQ(texts.back(), "text 7 2.2 \"q\"");
}

// Whoever replaces the session log's writer may free what the old one wrote to once set returns: a write
// that began through the old writer has ended by then.
TEST(Log, ReplacingTheSessionWriterWaitsForWritesThroughTheOldOne) {
  using namespace std::chrono_literals;
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> oldDone{false}, setReturned{false};
  std::atomic<int> probes{0};
  sessionLogWriter().set([&entered, &oldDone, released](std::string_view, std::string_view text) {
    // Probes that still reach the old writer return at once; only the slow text blocks.
    if (text != "slow") return;
    entered.set_value();
    released.wait();
    oldDone = true;
  });
  std::jthread writer([] { sessionLogWriter()("log", "slow"); });
  // The slow write must be inside the old writer before the replacement starts.
  entered.get_future().wait();
  std::jthread replacer([&] {
    sessionLogWriter().set([&probes](std::string_view, std::string_view text) {
      if (text == "probe") ++probes;
    });
    setReturned = true;
  });
  // The new writer takes the writes that begin now...
  ASSERT_TRUE(test::waitUntil([&] {
    sessionLogWriter()("log", "probe");
    return probes > 0;
  }));
  // ...while set still waits for the one under way.
  EXPECT_FALSE(test::waitUntil([&] { return setReturned.load(); }, 300ms));
  // Must come before the join, since set returns only after the old write ends.
  release.set_value();
  replacer.join();
  EXPECT_TRUE(oldDone);
  writer.join();
  // The current writer refers to the local probes, so it has to go before this scope does.
  sessionLogWriter().set(nullptr);
}

}  // namespace
}  // namespace corvane
