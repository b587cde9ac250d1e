// A companion following the player in its own car, through the installed program and the real game link:
// the test plays the plug-in, moves the player and the companion's car, and reads the commands.
#include "program/companions/carfollow.h"

#include <gtest/gtest.h>

#include <fmt/ranges.h>

#include "program/config/config.h"
#include "program/base/port.h"
#include "program/memory/vehicles_port.h"
#include "program/vehicles/cars.h"
#include "tests/program/vehicles/drive_fixture.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using test::entity;

// A companion at the wheel of its own car, 40 m from the player. The tests move the car and the
// player by hand and count the commands sent for the companion.
class CarFollowTest : public test::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    scene.peds = {{.id = entity(1), .x = 40, .veh = true, .drv = true, .follower = true}};
    key = person(entity(1), "Bo");
    npcs::withNPC(key, [](npcs::NPC& n) { n.Following = true; });
    // The record needs its car first: the model key set on the next line is what shows the car
    // being driven to be the companion's own.
    ensureCarAny(key);
    scene.peds[0].vmk = carMK(carOf(npcs::npcSnapshot(key)));
    rule = [this](const std::vector<std::string>& f) -> std::pair<std::string, std::string> {
      if (f[0] == "WPGET") return {"wpget", fmt::format(R"("active":{},"x":{},"y":{},"z":0)", waypoint, wpX, 0)};
      return {};
    };
    showScene();
  }
  // The follow loop is stopped while the game link still stands, before the base class takes it
  // down.
  void TearDown() override {
    companions::stopCarFollow(key);
    DriveTest::TearDown();
  }
  std::size_t sent(std::string_view verb) const { return acts(verb, entity(1)).size(); }
  std::string key;
  bool waypoint = false;
  double wpX = 0;
};

TEST_F(CarFollowTest, ParksAtFortyStaysParkedAtFiftyFiveDrivesAfterAtSixtyOne) {
  companions::startCarFollow(npcs::npcSnapshot(key));
  // Started twice on purpose. A second start must not add a second loop, which the single "busy"
  // below proves.
  companions::startCarFollow(npcs::npcSnapshot(key));
  EXPECT_TRUE(companions::carFollowing(key));
  EXPECT_TRUE(portOf<memory::VehiclesPort>()->carFollowing(entity(1)));
  ASSERT_TRUE(stepUntil([&] { return sent("park") == 1; })) << fmt::format("{}", fmt::join(lines, "\n"));
  EXPECT_EQ(sent("busy"), 1u);  // one loop
  EXPECT_EQ(acts("busy", entity(1))[0][4], "600000,3000");
  // Between 40 and 61 m nothing changes: a parked car stays parked at 55 m, so small moves of the
  // player do not make it start and stop.
  scene.peds[0].x = 55;
  stepFor(20s);
  EXPECT_EQ(sent("park"), 1u);
  EXPECT_EQ(sent("drive_after"), 0u);
  scene.peds[0].x = 61;
  ASSERT_TRUE(stepUntil([&] { return sent("drive_after") == 1; }));
  EXPECT_EQ(acts("drive_after", entity(1))[0][4], "5,10,20");
}

TEST_F(CarFollowTest, FollowTimesOutsideOneToOneHundredTwentyTakeTheirDefaults) {
  ASSERT_TRUE(updateConfig([](Config& c) {
    // 0 and 200 are out of range and turn into 5 and 10, while 15 is in range and stays, which
    // gives "5,10,15".
    c.CarFollowNearS = 0;
    c.CarFollowMidS = 200;
    c.CarFollowFarS = 15;
  }));
  EXPECT_EQ(companions::carFollowTimes(), "5,10,15");
  // Puts the times back, as another test here expects "5,10,20" in its drive_after command.
  ASSERT_TRUE(updateConfig([](Config& c) {
    c.CarFollowNearS = 5;
    c.CarFollowMidS = 10;
    c.CarFollowFarS = 20;
  }));
}

TEST_F(CarFollowTest, AStuckCarBacksUpTwentySixHundredThenTwelveThenEighteenHundred) {
  scene.peds[0].x = 100;  // far behind and not moving
  companions::startCarFollow(npcs::npcSnapshot(key));
  // The car stays where the test put it, so each try to drive on ends in another backing up.
  ASSERT_TRUE(stepUntil([&] { return sent("unstick") == 3; }, 120s));
  auto backs = acts("unstick", entity(1));
  EXPECT_EQ(backs[0][4], "2600");
  EXPECT_EQ(backs[1][4], "1200");
  EXPECT_EQ(backs[2][4], "1800");
  EXPECT_TRUE(logged("companion", "Bo: stuck in their car (100 m behind you): backing up, then after you again"));
  // The car moves 3 m, then comes close: the next spell starts at 2600 again.
  scene.peds[0].x = 10;
  // Time for the loop to see the car close by, which ends the spell.
  stepFor(5s);
  scene.peds[0].x = 100;
  ASSERT_TRUE(stepUntil([&] { return sent("unstick") == 4; }, 120s));
  EXPECT_EQ(acts("unstick", entity(1))[3][4], "2600");
}

TEST_F(CarFollowTest, ThePlayerOutAtTheWaypointMakesItParkAndWalk) {
  scene.pveh = true;
  scene.peds[0].x = 100;
  waypoint = true;
  wpX = 500;
  companions::startCarFollow(npcs::npcSnapshot(key));
  ASSERT_TRUE(stepUntil([&] { return count("WPGET") >= 1 && sent("drive_after") >= 1; }));
  // The player gets out 50 m from the waypoint; the companion is still 400 m off it.
  scene.pveh = false;
  // The player is now 50 m from the waypoint at 500. Being out of the car there is not enough: the
  // companion at 100 keeps following until it is nearer itself.
  scene.px = 450;
  stepFor(5s);
  EXPECT_TRUE(companions::carFollowing(key));
  // Now 160 m from the waypoint and 110 m from the player, near enough to end the drive and go on
  // by foot.
  scene.peds[0].x = 340;
  ASSERT_TRUE(stepUntil([&] { return !companions::carFollowing(key); }));
  ASSERT_TRUE(stepUntil([&] { return sent("leave_vehicle") == 1; }, 10s));
  EXPECT_GE(sent("park"), 1u);
  EXPECT_GE(sent("unbusy"), 1u);
}

TEST_F(CarFollowTest, LeavesThePlayersCarOnlyOnceItIsSlowerThanTwo) {
  // Rides in the player's car without driving it. The whole entry is replaced, so the model key is
  // carried over from the old one, which is read before the assignment takes place.
  scene.peds[0] = {.id = entity(1), .x = 1, .veh = true, .inpv = true, .follower = true, .vmk = scene.peds[0].vmk};
  scene.pveh = scene.pdrv = true;
  scene.speed = 5;
  companions::startCarFollow(npcs::npcSnapshot(key));
  stepFor(10s);
  EXPECT_EQ(sent("leave_vehicle"), 0u);
  scene.speed = 1;
  ASSERT_TRUE(stepUntil([&] { return sent("leave_vehicle") == 1; }));
  // 6 s is inside the 8 s pause, so the companion still sitting there is not told again yet.
  stepFor(6s);
  EXPECT_EQ(sent("leave_vehicle"), 1u);  // again at most every 8 s
  ASSERT_TRUE(stepUntil([&] { return sent("leave_vehicle") == 2; }, 10s));
}

TEST_F(CarFollowTest, ARecordThatStopsFollowingEndsTheLoopWithUnbusy) {
  companions::startCarFollow(npcs::npcSnapshot(key));
  ASSERT_TRUE(stepUntil([&] { return sent("busy") == 1; }));
  // Both the record and the game's own follower flag are cleared, so neither still says that the
  // companion follows.
  npcs::withNPC(key, [](npcs::NPC& n) { n.Following = false; });
  scene.peds[0].follower = false;
  ASSERT_TRUE(stepUntil([&] { return !companions::carFollowing(key) && sent("unbusy") >= 1; }, 10s));
}

}  // namespace
}  // namespace corvane::vehicles
