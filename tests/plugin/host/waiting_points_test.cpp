// The plug-in is wired: with every area installed, the points still empty are exactly the ones the
// table expects, by the part that fills them. When a part lands, its lines leave the table.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "plugin/host/points.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

const std::map<plugin::Filler, std::set<std::string>>& expectedWaiting() {
  static const std::map<plugin::Filler, std::set<std::string>> table = {
#include "tests/plugin/waiting_points.inc"
  };
  return table;
}

TEST(PluginWiring, ThePointsStillWaitingAreTheExpectedOnes) {
  StaticPlugin plugin;
  std::map<plugin::Filler, std::set<std::string>> waiting;
  plugin::forEachWaitingPoint(
      [](const char* point, plugin::Filler filler, void* context) {
        (*static_cast<std::map<plugin::Filler, std::set<std::string>>*>(context))[filler].insert(point);
      },
      &waiting);
  for (const auto& [filler, names] : waiting) {
    auto it = expectedWaiting().find(filler);
    for (const auto& name : names)
      EXPECT_TRUE(it != expectedWaiting().end() && it->second.contains(name))
          << name << " waits for " << plugin::fillerName(filler) << " but the table does not expect it";
  }
  for (const auto& [filler, names] : expectedWaiting()) {
    auto it = waiting.find(filler);
    for (const auto& name : names)
      EXPECT_TRUE(it != waiting.end() && it->second.contains(name))
          << name << " is in the table for " << plugin::fillerName(filler) << " but is filled";
  }
}

}  // namespace
}  // namespace corvane::test
