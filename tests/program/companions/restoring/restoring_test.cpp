// Companions made and brought back through the installed program: the hello's restore after play has
// gone on for 6 s, and the regroup after a respawn, with the stand-in playing the game on the program's
// clock.
#include "program/companions/restoring/restoring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "program/actions/companions_port.h"
#include "program/base/background.h"
#include "program/base/jobs.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/dialogue/companions_port.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "tests/program/companions/companions_fixture.h"
#include "tests/support/wait.h"

namespace corvane::companions::test {
namespace {

using Lines = std::vector<std::string>;

// The tests drive the program second by second: run() plays a scene and gathers the orders sent,
// then ordersTo() reads those orders and fed() or fedCount() reads the feed. The two lists run in
// parallel, so names[i] belongs to ids[i].
class Restore : public CompanionsTest {
 protected:
  const std::vector<std::string> ids = {entity(1), entity(2), entity(3)};
  const std::vector<std::string> names = {"Ana", "Bo", "Cy"};

  // The people stand in a row 3, 4 and 5 to the right of the player: around(40, 0) puts them at x
  // 43, 44 and 45. With companions false the game reports them as neither followers nor guards.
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
    // Fixed names make the sentences in the feed predictable, such as "Ana, Bo and Cy".
    for (std::size_t i = 0; i < ids.size(); ++i) npcs::withNPC(ids[i], [&](npcs::NPC& npc) { npc.Name = names[i]; });
  }
  // The seconds (from 1) in which a companion order went to the person.
  static std::vector<int> ordersTo(const std::vector<Lines>& seconds, const std::string& id) {
    // One entry per order, not per second: two orders within second 7 give {7, 7}. That is why the
    // tests can use the size of the result as a count of orders.
    std::vector<int> out;
    for (std::size_t i = 0; i < seconds.size(); ++i)
      for (const auto& line : seconds[i])
        if (line.starts_with("ACT\tbodyguard\t" + id) || line.starts_with("ACT\tfollow\t" + id))
          out.push_back(static_cast<int>(i) + 1);
    return out;
  }
  // The scene is shown before each tick so that the second plays over it. Taking the ACT lines
  // after each tick leaves one second's orders in each entry, with entry 0 for second 1.
  std::vector<Lines> run(const Scene& scene, int n) {
    std::vector<Lines> out;
    for (int i = 0; i < n; ++i) {
      show(scene);
      tick();
      out.push_back(lines("ACT"));
    }
    return out;
  }
  // The feed keeps earlier entries, so a caller that expects a repeated sentence compares the
  // count before and after the step it tests.
  static int fedCount(const std::string& text) {
    int n = 0;
    for (const auto& item : feedSnapshot()) n += item.Kind == "action" && item.Text == text;
    return n;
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
  // 20 s leaves room for the 6 s wait and the two gaps of 2 s, with time to spare in which a
  // second order to anyone would show up.
  auto seconds = run(around(40, 0), 20);
  std::vector<int> first;
  for (const auto& id : ids) {
    auto orders = ordersTo(seconds, id);
    // Exactly one order each: a person brought back twice fails here just like one left behind.
    ASSERT_EQ(orders.size(), 1u) << id;
    first.push_back(orders[0]);
  }
  // Second 7 is the first one after six full seconds. With the gaps below, the earliest possible
  // run is 7, 9, 11.
  EXPECT_GE(first[0], 7) << "not before 6 s of play";
  EXPECT_GE(first[1] - first[0], 2);
  EXPECT_GE(first[2] - first[1], 2);
  EXPECT_TRUE(fed("Picked up where you left off: Ana, Bo and Cy are with you again"));
  for (const auto& id : ids) {
    auto memories = npcs::npcSnapshot(id).Memories;
    ASSERT_FALSE(memories.empty());
    // Only the end is compared, because other text stands before the colon.
    EXPECT_TRUE(
        memories.back().ends_with(": You're with " + npcs::playerName() + " again, picking up where you left off."))
        << memories.back();
  }
}

TEST_F(Restore, ARespawnNearbyBringsNobodyAndFarAwayEveryone) {
  makeThree();
  run(around(40, 0), 20);  // the hello's restore is over
  struct Case {
    // How far the place handed to the regroup lies from the player, who is shown at x 40: 80 gives
    // x -40, and 2000 gives x -1960.
    double distance;
    bool brought;
  } cases[] = {{80, false}, {2000, true}};
  // The near case has to go first: fed() searches the whole feed, so the sentence of the far case
  // could still be found afterwards.
  for (const auto& c : cases) {
    // Shared with the job, which may still be running if an assertion ends the test early.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // As the player-state detector starts it: a job of its own.
    ASSERT_TRUE(startJob("regroupAfterRespawn", [done, x = 40 - c.distance](std::stop_token) {
      // This call blocks until the clock has moved on far enough, so it can't run on the test's
      // own thread, which is the one moving the clock.
      regroupAfterRespawn("wasted", x, 0);
      *done = true;
    }));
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
    // Orders sent after the last pass of the loop are still waiting. The flag is set after the
    // regroup returns, so they can be collected now.
    seconds.push_back(lines("ACT"));
    for (const auto& id : ids) EXPECT_EQ(ordersTo(seconds, id).size(), c.brought ? 1u : 0u) << c.distance;
    EXPECT_EQ(fed("Ana, Bo and Cy caught up with you after you were wasted"), c.brought) << c.distance;
  }
}

TEST_F(Restore, ADropIsRecoveredOnceInThreeMinutesAndNotForTheDead) {
  makeThree();
  run(around(40, 0), 20);  // the hello's restore is over
  // Plays the game's report that it no longer has this person.
  auto lost = [&](const std::string& id) { step(R"(send {"t":"lost","id":")" + id + R"("})"); };
  struct Case {
    const char* what;
    std::string id;
    int before;  // seconds played before the loss
    bool recovered;
  } cases[] = {
      {"a first drop", ids[0], 0, true},
      {"again within 3 minutes", ids[0], 60, false},
  };
  const Scene scene = around(40, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The second loss comes about 69 s after the first: the 8 s watched after the first one plus
    // these 61 s, well inside the 3 minutes.
    run(scene, c.before + 1);
    const std::string name = npcs::npcName(c.id);
    const std::string back = name + " was dropped by the game and is back with you",
                      gone = name + " is gone (dead or despawned)";
    // Both cases concern the same person, so the sentence of the first is already in the feed
    // during the second. Only the difference counts.
    const int backBefore = fedCount(back), goneBefore = fedCount(gone);
    lost(c.id);
    auto seconds = run(scene, 8);
    EXPECT_EQ(ordersTo(seconds, c.id).size(), c.recovered ? 1u : 0u) << c.what;
    // A loss that isn't recovered also ends the following.
    EXPECT_EQ(npcs::npcSnapshot(c.id).Following, c.recovered) << c.what;
    EXPECT_EQ(fedCount(back) - backBefore, c.recovered ? 1 : 0) << c.what;
    EXPECT_EQ(fedCount(gone) - goneBefore, c.recovered ? 0 : 1) << c.what;
  }
  // Nobody is brought back who is seen dead, or who is no persistent companion.
  auto& actions = portOf<actions::CompanionsPort>();
  Scene dead = scene;
  // The third person was not dropped above, so the 3 minute limit can't be what refuses them.
  dead.people[2].dead = true;
  show(dead);
  EXPECT_FALSE(actions->companionDropped(npcs::npcSnapshot(ids[2])));
  // The snapshot is a copy, so these edits leave the stored person alone. The new ID also keeps
  // the death shown above from being the reason for the refusal.
  npcs::NPC passerby = npcs::npcSnapshot(ids[2]);
  passerby.CVID.clear();
  passerby.ID = entity(9);
  EXPECT_FALSE(actions->companionDropped(passerby));
  passerby = npcs::npcSnapshot(ids[1]);
  passerby.Following = passerby.Guard = false;
  EXPECT_FALSE(actions->companionDropped(passerby));
}

TEST_F(Restore, PlacedNearStampsLastFourMinutes) {
  auto placedNear = [](const std::string& id) { return portOf<dialogue::CompanionsPort>()->justPlacedNear(id); };
  EXPECT_FALSE(placedNear(ids[0])) << "never stamped";
  notePlacedNear(ids[0]);
  EXPECT_TRUE(placedNear(ids[0]));
  EXPECT_FALSE(placedNear(ids[1]));
  // The limit is exclusive: at 239 s the stamp still holds, and at exactly 240 s it has run out.
  testClock().advance(239s);
  EXPECT_TRUE(placedNear(ids[0]));
  testClock().advance(1s);
  EXPECT_FALSE(placedNear(ids[0]));
}

TEST_F(Restore, ThePhonesPlacingTakesAPointAndSparesCompanions) {
  show(around(0, 0, false));
  // Of the three, just this one is a companion, which the last two cases rely on.
  npcs::setFollowing(ids[2], true);
  settle();
  (void)lines("ACT");
  struct Case {
    std::string id, point;
    bool sent;
    std::string line;
  } cases[] = {
      {ids[0], "1.5,2,-3", true,
       "ACT\tplace\t" + ids[0] + "\t" + std::string(corvane::kPlayerId) + "\t1.50,2.00,-3.00"},
      {ids[0], " 4, 5 ,6", true, "ACT\tplace\t" + ids[0] + "\t" + std::string(corvane::kPlayerId) + "\t4.00,5.00,6.00"},
      {ids[1], "1,2", false, ""},
      {ids[1], "1,2,3,4", false, ""},
      {ids[1], "a,b,c", false, ""},
      {ids[2], "7,8,9", true, "ACT\tplace\t" + ids[2] + "\t" + std::string(corvane::kPlayerId) + "\t7.00,8.00,9.00"},
      {ids[2], "7,8,9", false, ""},  // a companion: once in 4 minutes
  };
  // The order of the cases matters. The first placing of the companion makes the identical one
  // after it fail, while ids[0] may be placed twice in a row. Spaces around the numbers are
  // accepted, and the order carries two decimals: " 4, 5 ,6" becomes "4.00,5.00,6.00".
  for (const auto& c : cases) {
    EXPECT_EQ(placePedAt(c.id, c.point), c.sent) << c.point;
    EXPECT_EQ(lines("ACT"), c.sent ? Lines{c.line} : Lines{}) << c.point;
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
  // Waiting first gives a wrongly sent order time to arrive before the lines are read.
  settle();
  EXPECT_EQ(lines("ACT"), Lines{});
}

}  // namespace
}  // namespace corvane::companions::test
