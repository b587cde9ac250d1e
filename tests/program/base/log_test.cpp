#include "program/base/log.h"
#include "program/base/text.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/support/temp_folder.h"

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
  logf("{} {} {:.1f} {}", std::string("text"), 7, 2.25, quote("q"));
  sessionLogWriter().set(nullptr);
  auto file = test::readFile(dir / "logs/Corvane.log");
  EXPECT_TRUE(std::regex_match(file, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Corvane 2\.1\.26 starting in /x \(game pid 0\)
\d{4}/\d\d/\d\d \d\d:\d\d:\d\d text 7 2\.2 "q"
)"))) << file;
  EXPECT_EQ(kinds, (std::vector<std::string>{"log", "log"}));
  EXPECT_EQ(texts.back(), "text 7 2.2 \"q\"");
}

}  // namespace
}  // namespace corvane
