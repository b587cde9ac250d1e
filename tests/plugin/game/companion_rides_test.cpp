// More of the companions through the real plug-in in the simulated game: the move orders that approach
// leaves, seats on boats and aircraft and by the enter task, getting out of a car the player left, the
// companion menu's fix, guards and companions joining the player's fights.
#include <gtest/gtest.h>

#include "tests/plugin/game/companion_game.h"

namespace corvane::test {
namespace {

using namespace companions;

constexpr std::uint64_t kLastApproach = 0x14F2E77D95F8EDBAull, kFightAround = 0x5D642A687E7D4A9Eull,
                        kFight = 0xF8453B7B0E991B7Bull;

TEST(MoveOrders, AnApproachEndsWithAStopAndATurnWithin2Point2MetresOrAtItsDeadlineWithNothing) {
  Game g;
  ASSERT_TRUE(g.ready);
  EntityId ana = g.add({100, 230, 30});
  std::size_t from = g.host->totalCalls();
  g.act("approach", ana);
  ASSERT_TRUE(g.until([&] { return !g.callsFor(kFace, ana, from).empty(); }));
  auto last = g.callsFor(kLastApproach, ana, from);
  ASSERT_EQ(last.size(), 1u) << "the last approach, given once within 6 m";
  EXPECT_EQ(wordFloat(last[0].arguments[6], 0), 1.0f) << "at the order's speed";
  auto faces = g.callsFor(kFace, ana, from);
  EXPECT_EQ(faces[0].arguments[4], 2500u);
  EXPECT_LT(std::hypot(g.person(ana).position.x - 100, g.person(ana).position.y - 200), 2.2f);
  // One whose target never comes near: nothing at all, and nothing once its 60 s are over.
  EntityId ben = g.add({100, 260, 30}, true);
  g.act("approach", ben, "running");
  g.runFor(60500);
  from = g.host->totalCalls();
  g.person(ben).position = {100, 201, 30};
  g.runFor(1000);
  EXPECT_TRUE(g.callsFor(kFace, ben, from).empty());
  EXPECT_TRUE(g.callsFor(kLastApproach, ben, from).empty());
}

TEST(CompanionSeats, OnABoatOrAnAircraftWithASeatFreeACompanionIsPutAboard) {
  for (int vehicleClass : {14, 15, 16}) {
    SCOPED_TRACE("class " + std::to_string(vehicleClass));
    Game g;
    ASSERT_TRUE(g.ready);
    simhost::World& w = g.world();
    EntityId craft = w.addVehicle({100, 240, 30});
    w.findVehicle(craft)->vehicleClass = vehicleClass;
    EntityId ana = g.add({80, 200, 30}, true);  // far from any door
    g.act("follow", ana);
    w.seat(w.player.id, craft, -1);
    ASSERT_TRUE(g.until([&] { return g.person(ana).vehicle == craft; }));
    EXPECT_EQ(g.person(ana).seat, 0);
    EXPECT_EQ(g.host->logCount("Corvane: a companion was put aboard with you"), 1u);
  }
}

// Without the seat warp a companion at its door gets in by the game's own enter task; while the player
// rides, its reactions stay blocked at least 3 s ahead.
TEST(CompanionSeats, WithoutTheSeatWarpACompanionAtTheDoorEntersByItself) {
  Game g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  g.send({cmd::natOff("0x61e3f9c208a4f29d")});
  EntityId car = w.addVehicle({110, 205, 30});
  EntityId ana = g.add({113.5f, 205.3f, 30});  // 1.8 m from seat 0's door
  g.act("follow", ana);
  w.seat(w.player.id, car, -1);
  ASSERT_TRUE(g.until([&] { return g.person(ana).vehicle == car; }));
  EXPECT_EQ(g.person(ana).seat, 0);
  EXPECT_EQ(g.host->logCount("Corvane: a companion at your car took their seat"), 0u);
  EXPECT_TRUE(g.person(ana).blockEvents);
  g.runFor(6000);
  EXPECT_TRUE(g.person(ana).blockEvents) << "kept ahead while they ride";
  w.seat(w.player.id, {}, -1);
  w.seat(ana, {}, -1);
  g.person(ana).position = {104, 200, 30};
  ASSERT_TRUE(g.until([&] { return !g.person(ana).blockEvents; }));
}

TEST(CompanionFix, CompFixRestartsTheFollowAndEndsWhatKeptTheCompanionAway) {
  Game g;
  ASSERT_TRUE(g.ready);
  EntityId ana = g.add({104, 200, 30}, true);
  g.act("follow", ana);
  g.act("hold_here", ana);
  g.act("busy", ana, "600000,3000");
  std::size_t from = g.host->totalCalls();
  g.act("comp_fix", ana);
  EXPECT_EQ(g.host->logCount("Corvane: Fix Follow: a companion's follow was restarted"), 1u);
  EXPECT_EQ(g.callsFor(kFollowFormation, ana, from).size(), 1u);
  EXPECT_EQ(g.person(ana).task, Person::Task::Follow);
  g.act("comp_fix", ana, "combat");
  EXPECT_EQ(g.host->logCount("Corvane: Fix Combat: nobody is fighting you; the companion comes back to you"), 1u);
  g.runFor(2100);
  EXPECT_TRUE(g.server.linesOfType("busy_end").empty()) << "the busy spell was ended without a report";
}

// Told to wait, a companion stands from the order on: the follow pass, every 400 ms, does not send them
// after the player before the two-second pass has seen the order.
TEST(CompanionHold, ACompanionToldToWaitStaysWhileThePlayerWalksOffAtOnce) {
  Game g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId ana = g.add({104, 200, 30}, true);
  g.act("follow", ana);
  g.runFor(2100);  // a two-second pass has seen her on foot with the player
  g.act("hold_here", ana);
  std::size_t from = g.host->totalCalls();
  for (int step = 1; step <= 4; ++step) {
    w.player.position = {100, 200.0f + 3.0f * static_cast<float>(step), 30};
    g.runFor(400);
  }
  EXPECT_TRUE(g.callsFor(kFollowFormation, ana, from).empty());
  EXPECT_EQ(g.person(ana).task, Person::Task::Stand);
}

TEST(CompanionSeats, ACompanionLeftInACarGetsOutOnceThePlayerIsOnFootOver6MetresAway) {
  Game g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId car = w.addVehicle({100, 205, 30});
  EntityId ana = g.add({100, 205, 30}, true);
  w.seat(ana, car, 0);
  g.act("follow", ana);
  g.runFor(2100);
  EXPECT_EQ(g.person(ana).vehicle, car) << "the player stands beside the car, 5 m off";
  w.player.position = {100, 190, 30};
  ASSERT_TRUE(g.until([&] { return g.person(ana).vehicle.isZero(); }));
}

TEST(CompanionFights, AGuardFightsBesideThePlayerAndFreeCompanionsTakeOnWhoFightsThePlayerIfFORMSays) {
  for (bool fight : {true, false}) {
    SCOPED_TRACE(fight ? "companions fight" : "companions keep out");
    Game g;
    ASSERT_TRUE(g.ready);
    cmd::Formation f;
    f.Fight = fight;
    f.CatchUpM = 75;
    g.send({cmd::form(f)});
    EntityId foe = g.add({110, 205, 30}, true);
    g.person(foe).inCombat = true;  // fights the player
    g.person(foe).armed = true;
    EntityId ana = g.add({103, 200, 30}, true);
    std::size_t from = g.host->totalCalls();
    g.act("follow", ana);
    g.runFor(4200);
    auto fights = g.callsFor(kFight, ana, from);
    if (fight) {
      ASSERT_FALSE(fights.empty());
      EXPECT_EQ(fights[0].arguments[2], foe.first);
      EXPECT_EQ(fights[0].arguments[3], foe.second);
      EXPECT_EQ(fights[0].arguments[5], 16u);
    } else {
      EXPECT_TRUE(fights.empty());
    }
  }
  // A guard goes to the player's fight around the player (with companions kept out of fights, since the
  // search for the player's attacker comes first and finds nobody here).
  Game g;
  ASSERT_TRUE(g.ready);
  cmd::Formation keepOut;
  keepOut.CatchUpM = 75;
  g.send({cmd::form(keepOut)});
  EntityId ben = g.add({103, 200, 30}, true);
  g.act("bodyguard", ben);
  g.world().player.inCombat = true;
  std::size_t from = g.host->totalCalls();
  g.runFor(4200);
  auto around = g.callsFor(kFightAround, ben, from);
  ASSERT_FALSE(around.empty());
  EXPECT_EQ(wordFloat(around[0].arguments[2], 1), 200.0f) << "around the player";
}

}  // namespace
}  // namespace corvane::test
