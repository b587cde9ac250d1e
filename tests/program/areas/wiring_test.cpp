// The installed program is wired: every point is filled, by the area its tag names (the set() that filled
// it is in that area's folder), except the few this table expects to wait, each with its reason.
#include "program/areas.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "program/base/fill.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/web/routes.h"
#include "program/web/server.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// Struct.point -> why no area fills it.
const std::map<std::string, std::string>& expectedWaiting() {
  static const std::map<std::string, std::string> table = {
#include "tests/program/areas/waiting_points.inc"
  };
  return table;
}

// Checks one point of a program whose areas are installed: filled from a file of its tag's area, or
// empty when the table expects it to wait.
void expectFilledByItsArea(const PointState& point, std::string_view installedBy) {
  if (expectedWaiting().contains(point.name)) {
    EXPECT_FALSE(point.filled) << point.name << " is filled at " << point.file << ":" << point.line
                               << " but the table says it waits: its line in waiting_points.inc goes";
    return;
  }
  if (!point.filled) {
    ADD_FAILURE() << point.name << " is empty after installing " << installedBy << ", which installed the "
                  << fillArea(point.fill) << " area its tag names";
    return;
  }
  const std::string folder = "program/" + std::string(fillArea(point.fill)) + "/";
  EXPECT_EQ(point.file.rfind(folder, 0), 0u)
      << point.name << " is tagged " << fillArea(point.fill) << " but filled at " << point.file << ":" << point.line;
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

TEST_F(Wiring, EveryPointIsFilledByTheAreaItsTagNames) {
  for (const Area& area : programAreas()) EXPECT_TRUE(program.installed(area.name)) << area.name;
  const auto points = program.points();
  EXPECT_GT(points.size(), 300u);  // every point of every area: some hundreds, not a part of them
  std::set<std::string> names;
  for (const auto& point : points) {
    names.insert(point.name);
    expectFilledByItsArea(point, "every area");
  }
  for (const auto& [name, why] : expectedWaiting())
    EXPECT_TRUE(names.contains(name)) << name << " is in the waiting table but no part declares it";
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
    for (const auto& point : program.points())
      if (program.installed(fillArea(point.fill))) expectFilledByItsArea(point, "the " + std::string(name) + " area alone");
  }
}

// A port is named for the area that owns it ("vehicles.PhonePort"), a hook for its struct: the area's
// place in the install order, or none for a hook.
std::optional<std::size_t> portOwnerOrder(const std::string& name) {
  const std::string owner = name.substr(0, name.find('.'));
  const auto areas = programAreas();
  for (std::size_t i = 0; i < areas.size(); ++i)
    if (areas[i].name == owner) return i;
  return std::nullopt;
}

// Every port goes up: the area that implements it is installed after the one that owns it, and the
// generic check above has already seen it set from the implementer's folder.
TEST_F(Wiring, EveryPortIsSetByAnAreaAboveItsOwner) {
  const auto areas = programAreas();
  int ports = 0;
  for (const auto& point : program.points()) {
    const auto owner = portOwnerOrder(point.name);
    if (!owner) continue;
    ++ports;
    EXPECT_TRUE(point.filled) << point.name << " is not set";
    std::size_t filler = areas.size();
    for (std::size_t i = 0; i < areas.size(); ++i)
      if (areas[i].name == fillArea(point.fill)) filler = i;
    EXPECT_GT(filler, *owner) << point.name << " is implemented by " << fillArea(point.fill)
                              << ", which is not above its owner: a plain call would do";
  }
  EXPECT_GT(ports, 0) << "no port was made by the installed areas";
}

// The registrars run in the areas' install order, which decides nothing as long as no two areas claim
// one pattern: the most specific pattern answers, whatever the order.
TEST_F(Wiring, EveryRouteIsRegisteredOnceAndWellFormed) {
  auto refusals = [] {
    int n = 0;
    for (const auto& line : recentLog())
      if (line.find("is registered twice") != std::string::npos || line.find("bad route pattern") != std::string::npos) ++n;
    return n;
  };
  const int before = refusals();
  const web::Routes routes = web::buildRouteTable();
  EXPECT_EQ(refusals(), before) << ::testing::PrintToString(recentLog());
  EXPECT_GT(routes.patterns().size(), 250u);  // the dashboard's, the mod API's and the higher areas' routes
}

TEST_F(Wiring, TheStartLogSaysHowManyPointsWaitAndForWhom) {
  std::map<Fill, int> byFill;
  for (const auto& point : program.points())
    if (expectedWaiting().contains(point.name)) ++byFill[point.fill];
  const std::string summary = program.waitingSummary();
  int total = 0;
  for (const auto& [fill, count] : byFill) {
    total += count;
    EXPECT_NE(summary.find(std::to_string(count) + " for the " + std::string(fillName(fill))), std::string::npos)
        << summary;
  }
  const std::string head = std::to_string(total) + (total == 1 ? " point waits: " : " points wait: ");
  EXPECT_EQ(summary.rfind(head, 0), 0u) << summary;
}

}  // namespace
}  // namespace corvane
