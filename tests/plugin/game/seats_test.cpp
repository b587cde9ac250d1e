// Hop-in with E and the kept passenger seat through the real plug-in in the simulated game: E and F are
// pressed on the desktop's keyboard the plug-in hooks, on the simulated clock; the game takes the player
// in through the driver's door or throws the player out of the seat.
#include <gtest/gtest.h>

#include "tests/plugin/game/ride_game.h"

namespace corvane::test {
namespace {

using namespace rides;

constexpr std::uint16_t kE = 'E', kF = 'F';
constexpr const char* kFull = "No free seat in there";
constexpr const char* kPutBack =
    "hop-in: you were taken in through the driver's door; put back as the passenger, the driver back at the wheel";
constexpr const char* kKept = "Corvane: you lost the struggle for the wheel: kept in your seat";

std::vector<std::string> hopIns(RideGame& g) { return g.server.linesOfType("hop_in"); }
std::string hopInOf(const EntityId& driver) { return R"({"t":"hop_in","driver":")" + idText(driver) + R"("})"; }

TEST(HopIn, EJustAfterLeavingACarDoesNothingAndFromTwoAndAHalfSecondsOnHopsIn) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  g.host->setFrameMs(10);
  EntityId driver;
  EntityId car = g.knownCar({103, 200, 30}, &driver);
  simhost::World& w = g.world();
  EntityId own = w.addVehicle({100, 195, 30});
  w.seat(w.player.id, own, -1);
  g.runFor(100);
  w.seat(w.player.id, {}, -1);
  w.player.position = {100, 200, 30};
  g.runFor(2400);
  EXPECT_TRUE(g.press(kE, 200)) << "in the cooling time E reaches the game";
  EXPECT_TRUE(w.player.vehicle.isZero()) << "held on past 2.5 s it does not hop in either";
  EXPECT_TRUE(hopIns(g).empty());
  EXPECT_FALSE(g.press(kE)) << "from 2.5 s on, beside a known driver's car, E is the plug-in's";
  EXPECT_EQ(w.player.vehicle, car);
  EXPECT_EQ(w.player.seat, 0);
  EXPECT_EQ(hopIns(g), std::vector<std::string>{hopInOf(driver)});
}

TEST(HopIn, ACompanionAtTheWheelTakesThePlayerInAndTheReportNamesTheCompanion) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId car = w.addVehicle({103, 200, 30});
  EntityId ana = w.addPerson({103, 200, 30});
  g.follow(ana);
  w.seat(ana, car, -1);
  g.runFor(300);
  EXPECT_FALSE(g.press(kE));
  EXPECT_EQ(w.player.vehicle, car);
  EXPECT_EQ(hopIns(g), std::vector<std::string>{hopInOf(ana)});
}

TEST(HopIn, HeldEHopsInOnceAndOnlyANewPressAgain) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  EntityId car = g.knownCar({103, 200, 30});
  simhost::World& w = g.world();
  g.host->keyDown(kE);
  g.runFor(1500);
  EXPECT_EQ(w.player.vehicle, car);
  w.seat(w.player.id, {}, -1);  // out again, E still held
  w.player.position = {100, 200, 30};
  g.runFor(3000);
  g.host->keyUp(kE);
  g.runFor(100);
  EXPECT_EQ(hopIns(g).size(), 1u);
  EXPECT_TRUE(w.player.vehicle.isZero());
  EXPECT_FALSE(g.press(kE)) << "beside a known driver's car E is the plug-in's";
  EXPECT_EQ(hopIns(g).size(), 2u);
  EXPECT_EQ(w.player.vehicle, car);
}

TEST(HopIn, AStrangersCarOrOneWithAnotherCarClearlyNearerIsNotEnteredAndEReachesTheGame) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId strangersCar = w.addVehicle({103, 200, 30});
  EntityId stranger = w.addPerson({103, 200, 30});
  w.seat(stranger, strangersCar, -1);
  g.runFor(300);
  EXPECT_TRUE(g.press(kE));
  EXPECT_TRUE(w.player.vehicle.isZero());

  // A known driver's car 6 m away, an empty car 3.5 m away: more than 2 m nearer.
  w.findVehicle(strangersCar)->position = {300, 300, 30};
  EntityId known = g.knownCar({106, 200, 30});
  EntityId near = w.addVehicle({100, 203.5f, 30});
  g.runFor(300);
  EXPECT_TRUE(g.press(kE)) << "not withheld";
  EXPECT_TRUE(w.player.vehicle.isZero());
  // Only 1.5 m nearer: the known car wins, and E is the plug-in's.
  w.findVehicle(near)->position = {100, 204.5f, 30};
  g.runFor(300);
  EXPECT_FALSE(g.press(kE));
  EXPECT_EQ(w.player.vehicle, known);
  EXPECT_EQ(hopIns(g).size(), 1u);
}

TEST(HopIn, AFullCarGivesOneNoticePerPressAndLeavesThePlayerOutside) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId car = g.knownCar({103, 200, 30});
  w.findVehicle(car)->passengerSeats = 1;
  EntityId rider = w.addPerson({103, 200, 30});
  w.seat(rider, car, 0);
  g.runFor(300);
  g.press(kE, 800);
  g.press(kE, 50);
  EXPECT_EQ(g.logged(kFull), 2u);
  EXPECT_TRUE(w.player.vehicle.isZero());
  EXPECT_TRUE(hopIns(g).empty());
}

TEST(HopIn, TakenInThroughTheDriversDoorThePlayerGoesBackToTheSeatAndTheDriverToTheWheel) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId driver;
  EntityId car = g.knownCar({103, 200, 30}, &driver);
  g.runFor(300);
  g.press(kE);
  ASSERT_EQ(w.player.vehicle, car);
  g.runFor(1000);
  w.takeInThroughDriversDoor(w.player.id, car);
  ASSERT_TRUE(g.until([&] { return hopIns(g).size() == 2; }));
  EXPECT_EQ(w.player.seat, 0);
  EXPECT_EQ(w.findVehicle(car)->driver, driver);
  EXPECT_EQ(hopIns(g)[1], hopInOf(driver)) << "the driver put back at the wheel";
  EXPECT_EQ(g.logged(kPutBack), 1u);
  // The watch acts once.
  w.takeInThroughDriversDoor(w.player.id, car);
  g.runFor(1000);
  EXPECT_EQ(hopIns(g).size(), 2u);
  EXPECT_EQ(w.player.seat, -1);
}

// With no passenger seat free the player stays at the wheel and the driver beside it; the watch still
// writes its line and sends the second report, with the driver seen then: nobody at the wheel but the
// player.
TEST(HopIn, TakenInThroughTheDriversDoorWithNoSeatFreeTheSeatsAreLeftAndTheWatchStillReports) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId car = g.knownCar({103, 200, 30});
  w.findVehicle(car)->passengerSeats = 1;
  g.runFor(300);
  g.press(kE);
  ASSERT_EQ(w.player.seat, 0);
  EntityId rider = w.addPerson({103, 200, 30});
  w.takeInThroughDriversDoor(w.player.id, car);
  w.seat(rider, car, 0);
  ASSERT_TRUE(g.until([&] { return hopIns(g).size() == 2; }));
  EXPECT_EQ(hopIns(g)[1], hopInOf(w.player.id));
  EXPECT_EQ(g.logged(kPutBack), 1u);
  g.runFor(500);
  EXPECT_EQ(w.player.seat, -1);
  EXPECT_EQ(hopIns(g).size(), 2u) << "the watch acts once";
}

// The passenger of the plug-in's driver presses E, and the game throws the player out.
struct Ride {
  EntityId car, driver;
};
Ride rideAlong(RideGame& g) {
  Ride r;
  r.car = g.knownCar({103, 200, 30}, &r.driver);
  g.world().seat(g.world().player.id, r.car, 0);
  g.runFor(200);
  g.press(kE);
  return r;
}

TEST(KeptSeat, ThrownOutThreeTimesWithinTenSecondsThePlayerIsPutBackEachTimeAndTheFourthStaysOutside) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  Ride r = rideAlong(g);
  for (int i = 1; i <= 3; ++i) {
    w.throwOut(w.player.id);
    ASSERT_TRUE(g.until([&] { return w.player.vehicle == r.car; })) << "put-back " << i;
    EXPECT_EQ(w.player.seat, 0);
    EXPECT_EQ(g.logged(kKept), static_cast<std::size_t>(i));
    g.runFor(500);
  }
  w.throwOut(w.player.id);
  g.runFor(1500);
  EXPECT_TRUE(w.player.vehicle.isZero());
  EXPECT_EQ(g.logged(kKept), 3u);
}

TEST(KeptSeat, LeavingByFOrWithTheSettingOffIsNeverPutBack) {
  {
    RideGame g;
    ASSERT_TRUE(g.ready);
    simhost::World& w = g.world();
    rideAlong(g);
    g.press(kF);
    w.throwOut(w.player.id);
    g.runFor(1500);
    EXPECT_TRUE(w.player.vehicle.isZero()) << "F less than 2.5 s earlier";
    EXPECT_EQ(g.logged(kKept), 0u);
  }
  {
    RideGame g;
    ASSERT_TRUE(g.ready);
    simhost::World& w = g.world();
    cmd::Formation off;  // the fifth word "0"
    g.send({cmd::form(off)});
    rideAlong(g);
    w.throwOut(w.player.id);
    g.runFor(1500);
    EXPECT_TRUE(w.player.vehicle.isZero());
    EXPECT_EQ(g.logged(kKept), 0u);
  }
}

}  // namespace
}  // namespace corvane::test
