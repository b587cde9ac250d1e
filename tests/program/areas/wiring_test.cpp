// The installed program is wired: every point whose filler is an installed area is filled, and the
// points still waiting are exactly the ones this table expects, by the subsystem they wait for. When a
// subsystem lands, its rows leave this table.
#include "program/areas.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "program/base/fill.h"
#include "program/base/program.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

const std::map<Fill, std::set<std::string>>& expectedWaiting() {
  static const std::map<Fill, std::set<std::string>> table = {
#include "tests/program/areas/waiting_points.inc"
  };
  return table;
}

class Wiring : public ::testing::Test {
 protected:
  void SetUp() override {
    program.setFolder(folder.path());
    installAreas(program);
  }
  test::TempFolder folder{"wiring"};
  Program program;
};

TEST_F(Wiring, EveryPointOfAnInstalledAreaIsFilled) {
  int checked = 0;
  for (const auto& point : program.points()) {
    std::string_view area = fillArea(point.fill);
    if (area.empty()) continue;
    ASSERT_TRUE(program.installed(area)) << "the entry does not install the " << area << " area";
    ++checked;
    EXPECT_TRUE(point.filled) << point.name << " is empty although the " << fillName(point.fill)
                              << " area that fills it is installed";
  }
  EXPECT_GT(checked, 100);
}

TEST_F(Wiring, ThePointsStillWaitingAreTheExpectedOnes) {
  std::map<Fill, std::set<std::string>> waiting;
  for (const auto& point : program.points())
    if (!point.filled) waiting[point.fill].insert(point.name);
  for (const auto& [fill, names] : waiting) {
    const auto it = expectedWaiting().find(fill);
    for (const auto& name : names)
      EXPECT_TRUE(it != expectedWaiting().end() && it->second.contains(name))
          << name << " waits for the " << fillName(fill) << " but the table does not expect it";
  }
  for (const auto& [fill, names] : expectedWaiting()) {
    const auto it = waiting.find(fill);
    for (const auto& name : names)
      EXPECT_TRUE(it != waiting.end() && it->second.contains(name))
          << name << " is expected to wait for the " << fillName(fill) << " but is filled or gone";
  }
}

// An area installed on its own (as a test or a tool does) installs every area it uses, so none of the
// points those areas fill is left empty.
TEST(WiringAlone, EachAreaInstallsTheAreasItUses) {
  for (const auto& [name, install] : programAreas()) {
    test::TempFolder folder{"wiring-alone"};
    Program program;
    program.setFolder(folder.path());
    install(program);
    EXPECT_TRUE(program.installed(name)) << name;
    // The dialogue conducts every area below it, the dashboard reaches every area below it, and the phone
    // every one below it but the dashboard (its routes are not the phone's to install); the areas after
    // the dashboard build on it.
    if (name == "dialogue" || name == "web" || name == "phone") {
      for (const auto& other : programAreas()) {
        if (other.name == name) break;
        if (name == "phone" && other.name == "web") continue;
        EXPECT_TRUE(program.installed(other.name)) << name << " does not install " << other.name;
      }
    }
    for (const auto& point : program.points()) {
      std::string_view area = fillArea(point.fill);
      if (area.empty() || !program.installed(area)) continue;
      EXPECT_TRUE(point.filled) << point.name << " is empty after installing the " << name << " area alone, which "
                                << "installed the " << area << " area that fills it";
    }
  }
}

TEST_F(Wiring, TheStartLogSaysHowManyPointsWaitAndForWhom) {
  std::string summary = program.waitingSummary();
  std::size_t total = 0;
  for (const auto& [fill, names] : expectedWaiting()) {
    total += names.size();
    EXPECT_NE(summary.find(std::to_string(names.size()) + " for the " + std::string(fillName(fill))),
              std::string::npos)
        << summary;
  }
  const std::string head = std::to_string(total) + (total == 1 ? " point waits: " : " points wait: ");
  EXPECT_EQ(summary.rfind(head, 0), 0u) << summary;
}

}  // namespace
}  // namespace corvane
