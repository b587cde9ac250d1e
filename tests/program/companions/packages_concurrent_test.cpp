// Many tasks change one person's stack at once: the plug-in stand-in must end on the current top, never
// on a PKG line of a stack that has changed since.
#include "program/companions/packages.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/companions/companions_fixture.h"

namespace corvane::companions::test {
namespace {

class PackagesConcurrent : public CompanionsTest {};

TEST_F(PackagesConcurrent, ThePlugInEndsOnTheCurrentTop) {
  const std::string a = entity(1);
  show(Scene{.people = {{.id = a, .x = 2}}});
  struct Kind {
    const char* name;
    int priority;
    const char* behaviour;
  };
  static constexpr Kind kinds[] = {
      {"ModA", 10, "hold"}, {"ModB", 20, "follow"}, {"ModC", 30, "talk"}, {"ModD", 40, "none"}};
  std::string last;  // the last PKG line for the person the stand-in got
  for (int round = 0; round < 5; ++round) {
    std::vector<std::jthread> tasks;
    for (int t = 0; t < 4; ++t)
      tasks.emplace_back([&, seed = round * 10 + t] {
        std::mt19937 random(static_cast<unsigned>(seed));
        for (int i = 0; i < 150; ++i) {
          const Kind& k = kinds[random() % 4];
          if (random() % 2) registerPackage(a, k.name, k.priority, 0, false, k.behaviour, "player", "mod");
          else unregisterPackage(a, k.name);
        }
      });
    tasks.clear();  // joined
    for (const auto& line : lines("PKG"))
      if (fields(line)[1] == a) last = line;
    const auto names = packageNames(a);
    std::string expected;
    for (const Kind& k : kinds)
      if (!names.empty() && names.front() == k.name && std::string(k.behaviour) != "none")
        expected = "PKG\t" + a + "\t" + k.behaviour + "\t" + std::string(kPlayerId) + "\twalk";
    if (expected.empty()) {
      // A none top or no package: the last word the plug-in got, if any, lets the person go.
      if (!last.empty()) {
        EXPECT_EQ(last, "PKG\t" + a + "\tclear\t" + std::string(kPlayerId)) << "round " << round;
      }
    } else {
      EXPECT_EQ(last, expected) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace corvane::companions::test
