// Rides through the installed program and the real game link: the test plays the plug-in (snapshots,
// answers to WPGET and EXISTS) and moves the driver and the player on the injected clock, so that the
// ride's minutes pass in seconds.
#include "program/vehicles/rides.h"

#include <gtest/gtest.h>

#include "program/actions/builtins.h"
#include "program/base/hub.h"
#include "program/companions/carfollow.h"
#include "program/events/bus.h"
#include "program/vehicles/cars.h"
#include "program/vehicles/ridetexts.h"
#include "program/vehicles/visit.h"
#include "tests/program/vehicles/drive_fixture.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

// Drives one ride from the driver's side. The driver and their car are entry 0 of `scene.peds` and
// `scene.vehs`, and the helpers rely on that position. Progress is read back through
// `rideStatus()` under the name "Tamika", so the person made in `SetUp` has to keep that name.
class RideTest : public test::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    // Rides are kept by the program, not by the fixture, so they are cleared before and after each
    // test.
    clearRides();
    // The driver at the wheel of their own car, 200 m off.
    scene.peds = {{.id = entity(1), .x = 200, .veh = true, .drv = true, .vs = 8}};
    key = person(entity(1), "Tamika");
    // The car has to exist in the record before its mk can be read. The same mk then goes on the
    // driver and on the scene's car, so that the game shows them in the car their record names.
    ensureCarAny(key);
    mk = carMK(carOf(npcs::npcSnapshot(key)));
    scene.peds[0].vmk = mk;
    scene.vehs = {{.id = entity(60), .mk = mk, .x = 200, .drv = entity(1)}};
    // Plays the plug-in's answers. The waypoint members are read when WPGET is asked, so a test
    // moves the map waypoint just by assigning them.
    rule = [this](const std::vector<std::string>& f) -> std::pair<std::string, std::string> {
      if (f[0] == "WPGET") return {"wpget", fmt::format(R"("active":{},"x":{},"y":{},"z":0)", waypoint, wpX, wpY)};
      if (f[0] == "NODE") return {"node", R"("ok":false)"};
      if (f[0] == "EXISTS") return {"exists", R"("exists":false)"};
      return {};
    };
    // The car and the driver's `vmk` were filled in after `person()`, so the finished scene is
    // shown before the test body runs.
    showScene();
  }
  void TearDown() override {
    // Some tests end with the driver following in their car; that is stopped here so it doesn't
    // outlast the test.
    companions::stopCarFollow(key);
    clearRides();
    DriveTest::TearDown();
  }
  RidePtr ride() { return activeRide(key); }
  // An ended ride still has its row, so this can return "arrived" or "failed" while `ride()` is
  // already null. Empty means there is no row for the driver.
  std::string state() {
    auto all = rideStatus();
    for (auto& row : all)
      if (row["driver"] == "Tamika") return row["state"];
    return {};
  }
  // Empty both for a ride without a note and for no ride at all; check `state()` as well to tell
  // them apart.
  std::string note() {
    for (auto& row : rideStatus())
      if (row["driver"] == "Tamika") return row["note"];
    return {};
  }
  // Moves the driver to the point (the car with them).
  void driverAt(double x, double y) {
    // The person and the car are separate entries and have to move together. The player is not
    // moved: with a passenger on board the test sets `scene.px` too.
    scene.peds[0].x = x, scene.peds[0].y = y;
    scene.vehs[0].x = x, scene.vehs[0].y = y;
  }
  // Being on board takes both flags: `pveh` puts the player in a car, `inpv` says the driver is in
  // that same car. With `pveh` alone the player sits in some other car, which ends the ride.
  void boardPlayer() {
    scene.pveh = true;
    scene.px = scene.peds[0].x, scene.py = scene.peds[0].y;
    scene.peds[0].inpv = true;
  }
  // Compares the whole text and ignores the item's kind.
  bool fed(const std::string& text) {
    for (const auto& item : feedSnapshot())
      if (item.Text == text) return true;
    return false;
  }
  // Without a destination the ride is for the map waypoint, and the driver asks where to go once
  // the player is in.
  Result<std::string> start(const std::optional<Place>& dest = std::nullopt) {
    return startRide(npcs::npcSnapshot(key), "player", dest, "asked in person");
  }
  // Drives the ride to "waiting" next to the player.
  void toWaiting() {
    // The ASSERT macros need a void function and leave only this helper when they fail.
    ASSERT_TRUE(start());
    ASSERT_TRUE(stepUntil([&] { return state() == "coming"; }, 10s));
    // The player stands at 0, so the car is now 10 m away.
    driverAt(10, 0);
    ASSERT_TRUE(stepUntil([&] { return state() == "waiting"; }, 10s));
  }

  std::string key, mk;
  bool waypoint = false;
  double wpX = 0, wpY = 0;
};

// The whole course of a ride without a destination: coming, waiting, where_to, driving, arrived.
// Each step is set off by moving people in the scene or by setting the waypoint, then stepping
// until the state follows.
TEST_F(RideTest, FromCarToArrivedWithTheWaypoint) {
  auto started = start();
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(*started, "Tamika is coming with the car");
  EXPECT_TRUE(
      logged("ride", "Tamika gives " + npcs::npcName("player") + " a ride (the map waypoint; asked in person)"));
  ASSERT_TRUE(stepUntil([&] { return state() == "coming"; }, 10s));
  // Two commands show that the order to drive is repeated on the way. Field 4 starts with the
  // target, here the player's position at the origin.
  ASSERT_TRUE(stepUntil([&] { return acts("drive_car", entity(1)).size() >= 2; }, 30s));
  EXPECT_EQ(acts("drive_car", entity(1))[0][4], "0.0,0.0,0.0,10,fast");
  driverAt(15, 0);
  ASSERT_TRUE(stepUntil([&] { return state() == "waiting"; }, 10s));
  boardPlayer();
  ASSERT_TRUE(stepUntil([&] { return state() == "where_to"; }, 10s));
  // Nothing was named at the start, so the ride stays at where_to until the map has a waypoint.
  waypoint = true, wpX = 900, wpY = 0;
  ASSERT_TRUE(stepUntil([&] { return state() == "driving"; }, 20s));
  ASSERT_TRUE(stepUntil(
      [&] {
        // The last command counts, as the earlier ones were aimed at the player.
        return !acts("drive_car", entity(1)).empty() && acts("drive_car", entity(1)).back()[4] == "900.0,0.0,0.0,5";
      },
      20s));
  // 20 m short of the waypoint at 900, with the passenger moved along, is close enough to arrive.
  driverAt(880, 0);
  scene.px = 880;
  ASSERT_TRUE(stepUntil([&] { return state() == "arrived"; }, 10s));
  // Once arrived the ride is no longer active, though its row can still be read.
  EXPECT_FALSE(ride());
  ASSERT_TRUE(stepUntil([&] { return acts("park", entity(1)).size() == 1; }, 5s));
  bool remembered = false;
  for (const auto& m : npcs::npcSnapshot(key).Memories)
    remembered |= m.find("You gave " + npcs::npcName("player") + " a ride to ") != std::string::npos;
  EXPECT_TRUE(remembered);
  // A GiveRide driver stays at the wheel.
  stepFor(8s);
  EXPECT_TRUE(acts("leave_vehicle", entity(1)).empty());
}

// The driver became the player's companion when it pulled up, so it follows in its car.
TEST_F(RideTest, WalkingOffEndsTheWaitAtOneHundredOneMetresNotEighty) {
  // The car waits at x = 10, so the player at -70 is 80 m away and at -91 is 101 m away. The two
  // distances hold the limit from both sides.
  toWaiting();
  scene.px = -70;  // 80 m from the car
  stepFor(30s);
  EXPECT_EQ(state(), "waiting");
  scene.px = -91;  // 101 m
  ASSERT_TRUE(stepUntil([&] { return state() == "failed"; }, 10s));
  EXPECT_TRUE(fed("Tamika stopped waiting and follows you in their car"));
  EXPECT_TRUE(companions::carFollowing(key));
  bool remembered = false;
  for (const auto& m : npcs::npcSnapshot(key).Memories)
    remembered |= m.ends_with(" walked off instead of getting in your car, so you stopped waiting.");
  EXPECT_TRUE(remembered);
  // Following in its car, it keeps the busy mark.
  stepFor(3s);
  EXPECT_TRUE(acts("unbusy", entity(1)).empty());
}

TEST_F(RideTest, WaitingFourMinutesWithoutBoardingFails) {
  toWaiting();
  // 230 s is ten seconds short of the four minutes; the 20 s allowed below take the wait past
  // them.
  stepFor(230s);
  EXPECT_EQ(state(), "waiting");
  ASSERT_TRUE(stepUntil([&] { return state() == "failed"; }, 20s));
}

TEST_F(RideTest, FollowingInTheirCarOrOnFootEndsTheRideWithItsNote) {
  struct Case {
    std::string action, note;
  };
  const Case cases[] = {{"FollowInCar", "follows you in their car instead"},
                        {"FollowOnFoot", "you told them to get out"}};
  npcs::withNPC(key, [](npcs::NPC& npc) { npc.Following = true; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // Removes the row of the case before, so that `state()` and `note()` can't read the old ride.
    clearRides();
    ASSERT_TRUE(start());
    ASSERT_TRUE(stepUntil([&] { return state() == "coming"; }, 10s));
    const auto action = actions::builtinNamed(c.action);
    ASSERT_TRUE(action);
    action->run(currentWorld(), npcs::npcSnapshot(key), {});
    // Checked without stepping: the action itself ends the ride, not a later round of the ride's
    // loop.
    EXPECT_EQ(state(), "failed");
    EXPECT_EQ(note(), c.note);
    // The next case must not begin with the driver still following by car.
    companions::stopCarFollow(key);
  }
}

TEST_F(RideTest, ThePlayerInAnotherCarIsFollowed) {
  toWaiting();
  // Only `pveh` is set and the driver's `inpv` stays false, so this is not the driver's car.
  scene.pveh = true;
  ASSERT_TRUE(stepUntil([&] { return state() == "failed"; }, 10s));
  EXPECT_TRUE(fed("Tamika follows you in their car instead"));
  EXPECT_TRUE(companions::carFollowing(key));
  // The loop drives after the player's car.
  ASSERT_TRUE(stepUntil([&] { return !acts("drive_after", entity(1)).empty(); }, 10s));
}

TEST_F(RideTest, TwentyFiveMinutesEndAnyRideAsFailed) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(stepUntil([&] { return state() == "coming"; }, 10s));
  // The driver never gets closer than 150 m: it keeps coming until the limit.
  driverAt(150, 0);
  // 24 minutes stay below the limit; the 90 s that follow reach past 25 minutes.
  stepFor(24min);
  EXPECT_EQ(state(), "coming");
  ASSERT_TRUE(stepUntil([&] { return state() == "failed"; }, 90s));
}

TEST_F(RideTest, ASecondStartIsRefusedOneAfterTheEndReplaces) {
  ASSERT_TRUE(start());
  auto again = start();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "Tamika is already giving " + npcs::npcName("player") + " a ride");
  // The first call ends the ride and returns true. The second finds no active ride, returns false
  // and leaves the first note in place.
  EXPECT_TRUE(failActiveRide(key, "you told them to get out"));
  EXPECT_FALSE(failActiveRide(key, ""));
  EXPECT_EQ(note(), "you told them to get out");
  EXPECT_TRUE(start());
  // The status now shows the new ride at its first state, not the failed one.
  EXPECT_EQ(state(), "car");
}

TEST_F(RideTest, AVisitOfTheDriverToThePlayerEndsTheRideWithoutANote) {
  ASSERT_TRUE(start());
  ASSERT_EQ(state(), "car");
  ASSERT_EQ(note(), "");
  // The destructor clears the visit even if an ASSERT leaves the test early.
  struct StopVisits {
    ~StopVisits() { clearVisits(); }
  } stopVisits;
  auto visiting = startVisitFull("player", false, "texted", "", "", npcs::npcSnapshot(key), false);
  ASSERT_TRUE(visiting) << visiting.error().message;
  // The visit ends the ride before `startVisitFull` returns, so no stepping is needed here.
  EXPECT_EQ(state(), "failed");
  EXPECT_EQ(note(), "") << "the ride's stop for a visit sets no note";
  EXPECT_TRUE(
      logged("visit", "Tamika: stopped waiting in the car; drives over to " + npcs::npcName("player") + " instead"));
  // The ride loop sees the stop and ends; the note stays empty.
  ASSERT_TRUE(stepUntil([&] { return !ride(); }, 10s));
  EXPECT_EQ(note(), "");
}

TEST_F(RideTest, StartErrorsAndQueries) {
  // The rider is entity 9, not the player, so there is no map waypoint to fall back on and the
  // start is refused.
  EXPECT_EQ(startRide(npcs::npcSnapshot(key), entity(9), std::nullopt, "offered").error().message,
            "a ride for someone else needs a destination");
  ASSERT_TRUE(start());
  // The driver counts as in the ride; the player, who has not boarded, and an empty id don't.
  EXPECT_TRUE(inRide(entity(1)));
  EXPECT_FALSE(inRide("player"));
  EXPECT_FALSE(inRide(""));
  ASSERT_TRUE(failActiveRide(key, ""));
  // A failed ride is still listed after 29 minutes and gone at 30.
  testClock().advance(29min);
  EXPECT_EQ(state(), "failed");
  testClock().advance(1min);
  EXPECT_EQ(state(), "");
}

TEST_F(RideTest, HopInWithinTwelveSecondsStartsTheDriversOwnTrip) {
  scene.peds[0].x = 3;
  scene.px = 0;
  showScene();
  // The plug-in's line alone starts nothing: the state stays empty for 5 s, until the player is
  // really in the car. Boarding then falls within the twelve seconds.
  handleGameLine(R"({"t":"hop_in","driver":")" + entity(1) + R"("})");
  stepFor(5s);
  EXPECT_EQ(state(), "");
  boardPlayer();
  // Either state will do, as the ride may have moved past boarding between two looks.
  ASSERT_TRUE(stepUntil([&] { return state() == "boarding" || state() == "where_to"; }, 20s));
  RidePtr r = ride();
  ASSERT_TRUE(r);
  // The ride's fields are shared with its running loop, so they are read under the lock.
  std::lock_guard lock(ridesLock());
  EXPECT_TRUE(r->Own);
  EXPECT_EQ(r->Why, "you got into their car");
}

TEST_F(RideTest, HopInNeverFullyInsideStartsNothing) {
  scene.peds[0].x = 3;
  showScene();
  handleGameLine(R"({"t":"hop_in","driver":")" + entity(1) + R"("})");
  // 15 s outlast the twelve-second window, so boarding afterwards no longer counts as hopping in.
  stepFor(15s);
  boardPlayer();
  stepFor(3s);
  EXPECT_EQ(state(), "");
}

TEST_F(RideTest, TheNotYetThereNoteRoundsToTens) {
  struct Case {
    // The player is at 0, so x is the distance. Rounded to the nearest ten, 44 gives 40 and the
    // half at 45 goes up to 50.
    double x;
    std::string around;
  } cases[] = {{44, "about 40 m away"}, {45, "about 50 m away"}};
  for (const auto& c : cases) {
    // The ride of the case before is still active and would make the second start fail.
    clearRides();
    driverAt(c.x, 0);
    showScene();
    ASSERT_TRUE(start());
    auto lines = rideNote(key);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("you're driving over, " + c.around), std::string::npos) << lines[0];
  }
}

TEST_F(RideTest, CarsAroundListsTheFirstSixWithinFortyMetresInSnapshotOrder) {
  scene.peds.push_back({.id = entity(2), .x = 500});
  scene.vehs.clear();
  // Places the cars at 35, 34, 60, 32, 31, 30, 29 and 28 m. The third is too far, which leaves
  // seven for six places. The one dropped is the last, though it is the nearest, so the order is
  // the snapshot's and not by distance.
  for (int i = 0; i < 8; ++i)
    scene.vehs.push_back({.id = entity(40 + i), .mk = mk, .x = 500.0 + (i == 2 ? 60 : 35 - i), .y = 0});
  showScene();
  const std::string text = carsAroundText(entity(2));
  // Five line breaks part six lines; there is none after the last.
  EXPECT_EQ(std::ranges::count(text, '\n'), 5);
  EXPECT_EQ(text.rfind("- C1: ", 0), 0u) << text;
  EXPECT_EQ(text.find(", 60 m"), std::string::npos);  // beyond 40 m
  // The list can be looked up by the record's key, or by the entity id where there is no key.
  const std::string key2 = npcs::npcSnapshot(entity(2)).Key;
  // Spaces and letter case in the reference are ignored. C2 is the second car listed, entity 41.
  auto c2 = carByRef(key2.empty() ? entity(2) : key2, " c2 ");
  ASSERT_TRUE(c2);
  EXPECT_EQ(c2->ID, entity(41));
  EXPECT_FALSE(carByRef(key2.empty() ? entity(2) : key2, "C7"));
}

}  // namespace
}  // namespace corvane::vehicles

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using test::entity;

// GiveRide as the model picks it: the built-in record of the action registry runs for a driver who is
// not in the world; they are brought in at the wheel of their own car and drive to the player.
class GiveRideTest : public test::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    clearRides();
    // The person has to be in the game to get a record and a car; both stay when they are taken
    // out of the scene below.
    scene.peds = {{.id = entity(1), .x = 30}};
    key = person(entity(1), "Tamika");
    ensureCarAny(key);
    scene.peds.clear();  // gone from the game
    rule = [this](const std::vector<std::string>& f) -> std::pair<std::string, std::string> {
      if (f[0] == "NODE") return {"node", R"("ok":false)"};
      if (f[0] == "EXISTS") return {"exists", R"("exists":false)"};
      // No car is there to take, so one has to be spawned.
      if (f[0] == "TAKECAR") return {"takecar", R"("cars":[])"};
      if (f[0] == "SPAWNVEH") return {"spawnedveh", R"("ok":true,"id":")" + entity(70) + "\""};
      if (f[0] == "SPAWN") {
        // The driver comes back under a new id, 71 instead of 1, already at the wheel and 110 m
        // from the player.
        scene.peds.push_back({.id = entity(71), .x = 0, .y = -110, .veh = true, .drv = true, .vs = 9});
        return {"spawned", R"("ok":true,"id":")" + entity(71) + "\""};
      }
      return {};
    };
    showScene();
  }
  void TearDown() override {
    clearRides();
    DriveTest::TearDown();
  }
  std::string key;
};

TEST_F(GiveRideTest, ADriverNotInTheWorldIsBroughtInAtTheWheelAndComes) {
  actions::ActionPtr action = actions::builtinNamed("GiveRide");
  ASSERT_TRUE(action);
  EXPECT_EQ(action->Category, "Companion");
  EXPECT_EQ(action->Params, R"({"destination": "optional: a place name; leave empty and they'll mark it on the map"})");
  std::string result;
  // The action waits for the game's answers, so it runs on its own thread while the test steps the
  // game. `result` is read only after the join.
  corvane::test::WatchedThread run([&] {
    result = action->run(currentWorld(), npcs::npcSnapshot(key), {{"destination", "map"}});
  });
  ASSERT_TRUE(stepUntil([&] { return run.done(); }, 120s, {run}));
  run.join();
  EXPECT_EQ(result, "Tamika is coming with the car");
  RidePtr ride = activeRide(key);
  ASSERT_TRUE(ride);
  {
    std::lock_guard lock(ridesLock());
    // The ride has to hold the id of the person brought in, as the drive commands go to that one.
    EXPECT_EQ(ride->Driver, entity(71));
    // "map" is not taken as a place name: it leaves the destination open, as an empty one would.
    EXPECT_FALSE(ride->HasDest);
    EXPECT_EQ(ride->Note.rfind("drives up in their own ", 0), 0u) << ride->Note;
  }
  // Coming: a drive command towards the player every 8 s.
  ASSERT_TRUE(stepUntil([&] { return acts("drive_car", entity(71)).size() >= 2; }, 30s));
  EXPECT_EQ(acts("drive_car", entity(71))[0][4], "0.0,0.0,0.0,10,fast");
}

}  // namespace
}  // namespace corvane::vehicles

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using test::entity;

// The drive to the destination: the waypoint that moves, and arriving in traffic.
class RideDrive : public RideTest {
 protected:
  // A ride to (900, 0) with the player on board; the driver 400 m from there.
  void toDriving() {
    Place dest;
    // Y and Z stay 0, as the drive command awaited below shows.
    dest.X = 900, dest.Name = "the pier";
    ASSERT_TRUE(start(dest));
    ASSERT_TRUE(stepUntil([&] { return state() == "coming"; }, 10s));
    driverAt(10, 0);
    ASSERT_TRUE(stepUntil([&] { return state() == "waiting"; }, 10s));
    // The destination is known from the start, so boarding leads to driving without a waypoint.
    boardPlayer();
    ASSERT_TRUE(stepUntil([&] { return state() == "driving"; }, 10s));
    driverAt(500, 0);
    scene.px = 500;
    // Waits until the newest command aims at the destination, so that a test counting commands
    // starts from there.
    ASSERT_TRUE(stepUntil([&] { return lastDrive() == "900.0,0.0,0.0,5"; }, 20s));
  }
  // Puts the driver 80 m before the destination and leaves them there for 8 s. The added cars
  // stand 5 m apart in a row beside them, six reaching from x = 820 to 845. Their ids start at 50
  // and the driver's own car is 60, so keep the count at ten or fewer.
  void crawlAmong(int cars) {
    driverAt(820, 0);
    scene.px = 820;
    for (int i = 0; i < cars; ++i) scene.vehs.push_back({.id = entity(50 + i), .mk = mk, .x = 820.0 + i * 5, .y = 10});
    stepFor(8s);
  }
  std::string lastDrive() {
    auto drives = acts("drive_car", entity(1));
    return drives.empty() ? "" : drives.back()[4];
  }
};

TEST_F(RideDrive, AWaypointMovedTwentyMetresChangesNothingFortyMetresReAims) {
  toDriving();
  const std::size_t before = acts("drive_car", entity(1)).size();
  waypoint = true, wpX = 920, wpY = 0;
  stepFor(6s);
  EXPECT_EQ(acts("drive_car", entity(1)).size(), before);
  // 940 is 40 m from the current aim at 900 but only 20 m from the ignored waypoint at 920. The
  // move is therefore measured from where the driver is heading, and small shifts add up.
  wpX = 940;
  ASSERT_TRUE(stepUntil([&] { return lastDrive() == "940.0,0.0,0.0,5"; }, 5s));
}

TEST_F(RideDrive, TheDriversNoteSaysWhereAndHowFar) {
  toDriving();
  auto lines = rideNote(key);
  ASSERT_EQ(lines.size(), 1u);
  // The driver is at 500 and the destination at 900: 400 m are about 1312 ft, told as 1300.
  EXPECT_EQ(lines[0], "You're driving " + npcs::npcName("player") +
                          " to the pier right now (you know the way). It's about 1300 ft away; you'll park on the "
                          "street nearby, not drive up to the door. If they want to go somewhere else, use "
                          "SetRideDestination.");
}

// Each count on a fresh scene: the driver crawls 80 m from the destination with that many cars around.
TEST_F(RideDrive, CrawlingEightyMetresOffArrivesWithSixCarsAround) {
  toDriving();
  // Six is the smallest count that ends the drive this far out; the next test has one car fewer
  // and drives on.
  crawlAmong(6);
  EXPECT_EQ(state(), "arrived");
}

TEST_F(RideDrive, CrawlingEightyMetresOffDrivesOnWithFiveCarsAround) {
  toDriving();
  crawlAmong(5);
  EXPECT_EQ(state(), "driving");
}

}  // namespace
}  // namespace corvane::vehicles
