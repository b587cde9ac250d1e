#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "program/sessionlog/doclog.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// Writers on many threads, and a close in the middle of them: every entry is whole, none interleaves.
TEST(DocLogConcurrent, EntriesNeverInterleave) {
  test::TempFolder home("doclog-concurrent");
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.path().c_str(), 1);
  initDocLog();
  auto log = sessionLogFolder() / (sessionName() + ".log");
  {
    std::vector<std::jthread> writers;
    for (int w = 0; w < 6; ++w)
      writers.emplace_back([w] {
        for (int i = 0; i < 300; ++i) {
          docWrite("speech", "writer " + std::to_string(w) + " line " + std::to_string(i) + "\nmore");
          docDialogue("dialogue " + std::to_string(i));
          docJSON(Json{{"w", w}, {"i", i}});
        }
      });
    closeDocLog();  // while they write
  }
  ::setenv("HOME", oldHome.c_str(), 1);

  std::istringstream in(test::readFile(log));
  const std::regex entry(R"(\d\d:\d\d:\d\d\.\d{3} \[(speech|log)\] .*)");
  std::string line;
  bool continuation = false;
  while (std::getline(in, line)) {
    if (continuation) EXPECT_EQ(line, "    more");
    else EXPECT_TRUE(std::regex_match(line, entry)) << line;
    continuation = !continuation && line.find("[speech]") != std::string::npos;
  }
  EXPECT_FALSE(continuation);
}

}  // namespace
}  // namespace corvane
