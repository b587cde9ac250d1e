// The one-time load under many first callers at once (also run under the thread sanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "program/gamedata/data.h"
#include "program/base/log.h"
#include "program/gamedata/runtimedata.h"
#include "tests/support/build_paths.h"

namespace corvane {
namespace {

const std::filesystem::path kFixtures = corvane::test::testsRoot() / "program" / "gamedata" / "fixtures";

TEST(RuntimeDataConcurrent, OneLoadManyReaders) {
  constexpr int kThreads = 16;
  std::vector<std::size_t> spotCounts(kThreads);
  std::vector<std::string> vehicles(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        loadRuntimeDataFrom(kFixtures / "gamedata" / "runtime");
        // Every caller waits for the one load, then reads the tables without a lock.
        spotCounts[i] = spotsNear(10, {}, 1000, 1000, 5000).size();
        vehicles[i] = vehicleInfo("0xabcdef12345678");
      });
    }
  }
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(spotCounts[i], 7u) << i;  // eight spots, seven names
    EXPECT_EQ(vehicles[i], "Truffade Adder (super)") << i;
  }
  auto log = recentLog();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("runtime game data: ") != std::string::npos; }),
            1);
  EXPECT_EQ(places().size(), 5u) << "no locations.txt here: only the places from spots";
}

}  // namespace
}  // namespace corvane
