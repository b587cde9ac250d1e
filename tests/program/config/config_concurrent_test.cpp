#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "program/config/config.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// Readers on many threads never see half a change, and every change of concurrent writers lands.
TEST(ConfigConcurrent, ReadersSeeWholeChangesAndNoWriteIsLost) {
  test::TempFolder dir;
  loadConfig(dir.path());
  updateConfig([](Config& c) {
    c.KeyTalk = 0;
    c.KeyContinue = 0;
  });
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::jthread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!done.load()) {
        auto c = C();
        if (c->KeyTalk != c->KeyContinue) torn.fetch_add(1);
      }
    });
  constexpr int kWriters = 4, kChanges = 25;
  {
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([] {
        for (int i = 0; i < kChanges; ++i)
          updateConfig([](Config& c) {
            c.KeyTalk += 1;
            c.KeyContinue += 1;
          });
      });
  }
  done.store(true);
  readers.clear();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(C()->KeyTalk, kWriters * kChanges);
  // The last save to finish wrote the newest record.
  EXPECT_EQ(Json::parse(test::readFile(dir / "config.json"))["key_talk"], kWriters * kChanges);
  EXPECT_FALSE(std::filesystem::exists(dir / "config.json.tmp"));
}

}  // namespace
}  // namespace corvane
