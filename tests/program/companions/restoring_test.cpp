// Companions made and brought back through the installed program: the hello's restore after play has
// gone on for 6 s, and the regroup after a respawn, with the stand-in playing the game on the program's
// clock.
#include "program/companions/restoring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "tests/program/companions/companions_fixture.h"
#include "tests/support/wait.h"

namespace corvane::companions::test {
namespace {

using Lines = std::vector<std::string>;

class Restore : public CompanionsTest {
 protected:
  const std::vector<std::string> ids = {entity(1), entity(2), entity(3)};
  const std::vector<std::string> names = {"Ana", "Bo", "Cy"};

  Scene around(double px, double py, bool companions = true) {
    Scene scene{.px = px, .py = py};
    for (std::size_t i = 0; i < ids.size(); ++i)
      scene.people.push_back(
          {.id = ids[i], .x = px + 3.0 + static_cast<double>(i), .y = py, .follower = companions, .guard = companions});
    return scene;
  }
  // Three persistent companions, shown with the player at the origin (where nothing is restored).
  void makeThree() {
    show(around(0, 0));
    for (std::size_t i = 0; i < ids.size(); ++i) {
      npcs::setFollowing(ids[i], true);
      ASSERT_TRUE(npcs::persistNPC(ids[i], "test"));
    }
    settle();
    for (std::size_t i = 0; i < ids.size(); ++i)
      npcs::withNPC(ids[i], [&](npcs::NPC& npc) { npc.Name = names[i]; });
  }
  // The seconds (from 1) in which a companion order went to the person.
  static std::vector<int> ordersTo(const std::vector<Lines>& seconds, const std::string& id) {
    std::vector<int> out;
    for (std::size_t i = 0; i < seconds.size(); ++i)
      for (const auto& line : seconds[i])
        if (line.starts_with("ACT\tbodyguard\t" + id) || line.starts_with("ACT\tfollow\t" + id))
          out.push_back(static_cast<int>(i) + 1);
    return out;
  }
  std::vector<Lines> run(const Scene& scene, int n) {
    std::vector<Lines> out;
    for (int i = 0; i < n; ++i) {
      show(scene);
      tick();
      out.push_back(lines("ACT"));
    }
    return out;
  }
  static bool fed(const std::string& text) {
    for (const auto& item : feedSnapshot())
      if (item.Kind == "action" && item.Text == text) return true;
    return false;
  }
};

TEST(JoinNames, CommasAndTheLastAnd) {
  EXPECT_EQ(joinNames({}), "");
  EXPECT_EQ(joinNames({"A"}), "A");
  EXPECT_EQ(joinNames({"A", "B"}), "A and B");
  EXPECT_EQ(joinNames({"A", "B", "C"}), "A, B and C");
}

TEST_F(Restore, AfterTheHelloThreeFollowersComeBackTwoSecondsApart) {
  makeThree();
  auto seconds = run(around(40, 0), 20);
  std::vector<int> first;
  for (const auto& id : ids) {
    auto orders = ordersTo(seconds, id);
    ASSERT_EQ(orders.size(), 1u) << id;
    first.push_back(orders[0]);
  }
  EXPECT_GE(first[0], 7) << "not before 6 s of play";
  EXPECT_GE(first[1] - first[0], 2);
  EXPECT_GE(first[2] - first[1], 2);
  EXPECT_TRUE(fed("Picked up where you left off: Ana, Bo and Cy are with you again"));
  for (const auto& id : ids) {
    auto memories = npcs::npcSnapshot(id).Memories;
    ASSERT_FALSE(memories.empty());
    EXPECT_TRUE(memories.back().ends_with(": You're with " + npcs::playerName() +
                                          " again, picking up where you left off."))
        << memories.back();
  }
}

TEST_F(Restore, ARespawnNearbyBringsNobodyAndFarAwayEveryone) {
  makeThree();
  run(around(40, 0), 20);  // the hello's restore is over
  struct Case {
    double distance;
    bool brought;
  } cases[] = {{80, false}, {2000, true}};
  for (const auto& c : cases) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    // As the player-state detector starts it: on a task of the program's pool.
    runInBackground("regroupAfterRespawn", [done, x = 40 - c.distance](std::stop_token) {
      regroupAfterRespawn("wasted", x, 0);
      *done = true;
    });
    std::vector<Lines> seconds;
    // The regroup waits on the clock between its steps: the scene goes on a second at a time, with a
    // moment of real time for it to take each step.
    for (int i = 0; i < 60 && !*done; ++i) {
      show(around(40, 0));
      testClock().advance(1s);
      std::this_thread::sleep_for(30ms);
      seconds.push_back(lines("ACT"));
    }
    ASSERT_TRUE(corvane::test::waitUntil([&] { return done->load(); }));
    seconds.push_back(lines("ACT"));
    for (const auto& id : ids) EXPECT_EQ(ordersTo(seconds, id).size(), c.brought ? 1u : 0u) << c.distance;
    EXPECT_EQ(fed("Ana, Bo and Cy caught up with you after you were wasted"), c.brought) << c.distance;
  }
}

TEST_F(Restore, MakeCompanionOnceAndNotForAFollower) {
  show(around(0, 0, false));
  settle();
  EXPECT_FALSE(makeCompanion("", "met up"));
  EXPECT_TRUE(makeCompanion(ids[0], "met up"));
  settle();
  EXPECT_EQ(lines("ACT"), Lines{"ACT\tbodyguard\t" + ids[0] + "\t" + std::string(corvane::kPlayerId) + "\t"});
  EXPECT_TRUE(npcs::npcSnapshot(ids[0]).Following);
  EXPECT_TRUE(fed(npcs::npcName(ids[0]) + " is with you now (companion: met up)"));
  EXPECT_FALSE(makeCompanion(ids[0], "met up")) << "already following";
  settle();
  EXPECT_EQ(lines("ACT"), Lines{});
}

}  // namespace
}  // namespace corvane::companions::test
