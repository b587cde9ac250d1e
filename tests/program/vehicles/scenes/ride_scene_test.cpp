// A ride asked for in person, from the player's line to the parking at the marked point: the model test
// server chooses GiveRide, the driver's own car is brought to the road nearby, the driver takes the
// wheel and waits; dropped by the game, the driver is brought back at the wheel on a road point, drives
// up, hurries the player, takes the player aboard, asks where to and drives to the waypoint. Every stage
// direction reaches the model.
#include "program/vehicles/rides.h"

#include <atomic>

#include "program/dialogue/player_lines.h"
#include "program/gamedata/data.h"
#include "tests/program/vehicles/scenes/scene_fixture.h"

namespace corvane::vehicles::scenes {
namespace {

class RideScene : public SceneTest {
 protected:
  std::string rideState(const std::string& driver) {
    for (auto& row : rideStatus())
      if (row["driver"] == driver) return row["state"];
    return {};
  }
  RidePtr ride;
  // From the player's line to the driver at the wheel of their own car, brought to the road nearby: the
  // car.
  link::EntityId rideToTheWheel() {
    server.setScript({{"rules",
                       {{{"api", "chat"},
                         {"match", "give me a lift"},
                         {"times", 1},
                         {"reply", "Sure thing, I'll get the car.\nACTION: GiveRide"}}}}});
    key = persistentPerson(106, 200, "Tamika");
    driver = npcs::npcSnapshot(key).ID;
    settle();
    EXPECT_TRUE(dialogue::playerSays(driver, "Could you give me a lift?", "typed"));
    if (!playUntil([&] { return (ride = activeRide(key)) != nullptr; })) {
      ADD_FAILURE() << "no ride started";
      return {};
    }
    EXPECT_TRUE(playUntil([] { return fed("Tamika is giving Jason a ride"); }));
    // Their own car is brought to the road nearby; they walk to it and take the wheel.
    simhost::Person* at = nullptr;
    if (!playUntil([&] { return (at = gamePerson(driver)) && !at->vehicle.isZero() && at->seat == -1; })) {
      std::string rows;
      for (auto& row : rideStatus()) rows += row["state"] + " / " + row["note"] + "\n";
      ADD_FAILURE() << "the driver never took the wheel: " << rows;
      return {};
    }
    return at->vehicle;
  }
  // On to the driver waiting within 18 m.
  link::EntityId rideToWaiting() {
    const link::EntityId car = rideToTheWheel();
    if (car.isZero()) return car;
    EXPECT_TRUE(playUntil([&] { return rideState("Tamika") == "waiting"; }, 120s));
    EXPECT_LE(fromPlayer(world().findVehicle(car)->position), 18);
    EXPECT_TRUE(playUntil([&] {
      return !asked("(You just pulled up next to Jason in your car to give them a ride. Tell them to get in.)").empty();
    }));
    return car;
  }
  std::size_t indexOf(const link::EntityId& car) {
    std::size_t index = 0;
    while (index < world().vehicles.size() && !(world().vehicles[index].id == car)) ++index;
    return index + 1;
  }
  std::string key, driver;
};

TEST_F(RideScene, GiveRideFromThePlayersLineToTheWaypoint) {
  link::EntityId car = rideToTheWheel();
  ASSERT_FALSE(car.isZero());
  // The game drops the driver on the way: 20 s later the ride brings them in again at the wheel, on a
  // road point at least 100 m off, and they drive up.
  ASSERT_TRUE(playUntil([&] { return rideState("Tamika") == "coming"; }));
  // Dropped after a pass of the drive up: the drive in the new car judges its progress afresh.
  ASSERT_TRUE(playUntil([&] { return sessionLogged("Tamika driving to you:"); }));
  scenario(fmt::format("drop {}\n", personIndex(driver)));
  ASSERT_TRUE(playUntil(
      [&] {
        std::lock_guard lock(ridesLock());
        return ride->Driver != driver;
      },
      120s))
      << "the driver was not brought in again";
  {
    std::lock_guard lock(ridesLock());
    driver = ride->Driver;
  }
  simhost::Person* at = gamePerson(driver);
  ASSERT_NE(at, nullptr) << "the driver is not in the game";
  ASSERT_FALSE(at->vehicle.isZero()) << "brought in on foot";
  EXPECT_EQ(at->seat, -1) << "not at the wheel";
  car = at->vehicle;
  EXPECT_GE(fromPlayer(world().findVehicle(car)->position), 100) << "the car came in closer than 100 m";
  EXPECT_LE(nearestRoadPoint(world().findVehicle(car)->position), 5) << "the car came in off the road";
  EXPECT_EQ(rideState("Tamika"), "coming");
  // The new driver is named before the line is logged.
  EXPECT_TRUE(playUntil([&] { return sessionLogged("Tamika was gone from the game: brought in again in their car"); }));
  // Coming: driving to the player until the car is within 18 m.
  ASSERT_TRUE(playUntil([&] { return drivesOf(driver) >= 1; }));
  ASSERT_TRUE(playUntil([&] { return rideState("Tamika") == "waiting"; }, 120s));
  EXPECT_LE(fromPlayer(world().findVehicle(car)->position), 18);
  ASSERT_TRUE(playUntil([&] {
    return !asked("(You just pulled up next to Jason in your car to give them a ride. Tell them to get in.)").empty();
  }));
  // The player stands a few steps off: the driver hurries them.
  scenario("player-walk 100 204 30\n");
  ASSERT_TRUE(playUntil(
      [&] { return !asked("waiting for Jason to get in as your passenger. You've been waiting").empty(); }, 120s));
  EXPECT_NE(asked("You've been waiting")[0].find("Say something to hurry them up.)"), std::string::npos);

  // The player gets in beside the driver and is asked where to.
  scenario(fmt::format("player-seat {} 0\n", indexOf(car)));
  ASSERT_TRUE(playUntil([&] { return rideState("Tamika") == "where_to"; }));
  ASSERT_TRUE(playUntil(
      [&] { return !asked("(Jason is in the car. Ask them where to: they should put it on the map.)").empty(); }));

  // A waypoint on the map starts the drive; the car parks by it.
  world().waypoint = {true, {100, 700, 30}};
  ASSERT_TRUE(playUntil([&] { return rideState("Tamika") == "driving"; }));
  ASSERT_TRUE(playUntil([&] { return !asked("Jason marked where to go on the map:").empty(); }));
  ASSERT_TRUE(playUntil([&] { return rideState("Tamika") == "arrived"; }, 120s));
  const simhost::Position parked = world().findVehicle(car)->position;
  EXPECT_LE(std::hypot(parked.x - 100, parked.y - 700), 61) << "arrived far from the waypoint";
  ASSERT_TRUE(playUntil([&] { return sawEvent("ride_arrived"); }));
  ASSERT_TRUE(playUntil([&] { return !asked("(You've arrived at ").empty(); }));
  EXPECT_NE(asked("(You've arrived at ")[0].find(" with Jason. Say so.)"), std::string::npos);
  bool remembered = false;
  for (const auto& m : npcs::npcSnapshot(key).Memories)
    remembered |= m.find("You gave Jason a ride to ") != std::string::npos;
  EXPECT_TRUE(remembered);
}

// A companion's recovery brings the dropped driver back under a new entity, on foot beside the player:
// the ride goes on with it, back into the car, and takes the player aboard.
TEST_F(RideScene, ADriverTheGameDroppedWhileWaitingGoesOnUnderTheRecoveredEntity) {
  const link::EntityId car = rideToWaiting();
  ASSERT_FALSE(car.isZero());
  scenario(fmt::format("drop {}\n", personIndex(driver)));
  ASSERT_TRUE(playUntil([] { return fed("Tamika was dropped by the game and is back with you"); }, 120s));
  const std::string back = npcs::npcSnapshot(key).ID;
  ASSERT_NE(back, driver);
  ASSERT_TRUE(playUntil(
      [&] {
        std::lock_guard lock(ridesLock());
        return ride->Driver == back;
      },
      120s))
      << "the ride kept the dropped entity";
  // Back on foot beside the player: into the car again, and waiting at the wheel.
  simhost::Person* at = nullptr;
  ASSERT_TRUE(playUntil(
      [&] {
        at = gamePerson(back);
        return rideState("Tamika") == "waiting" && at && !at->vehicle.isZero() && at->seat == -1;
      },
      120s))
      << rideState("Tamika");
  scenario(fmt::format("player-seat {} 0\n", indexOf(at->vehicle)));
  ASSERT_TRUE(playUntil([&] { return rideState("Tamika") == "where_to"; }));
}

// A ride for someone else: the passenger is told into the car, driven to the place, and both get out
// there and walk the last steps.
TEST_F(RideScene, AnotherPassengersRideEndsWithBothOutAtThePlace) {
  key = persistentPerson(106, 200, "Tamika");
  driver = npcs::npcSnapshot(key).ID;
  scenario("person 110 206 30\n");
  const std::string bo = idText(world().people.back().id);
  ASSERT_TRUE(playUntil([&] { return currentWorld()->ped(bo) != nullptr; }));
  settle();
  Place pier;
  pier.X = 100, pier.Y = 460, pier.Z = 30, pier.Name = "the pier";
  // The start waits for the game (the own car brought in): on a task of its own while the game runs.
  std::optional<Result<std::string>> started;
  std::atomic<bool> done = false;
  std::jthread start([&] {
    started = startRide(npcs::npcSnapshot(key), bo, pier, "offered");
    done = true;
  });
  ASSERT_TRUE(playUntil([&] { return done.load(); }));
  start.join();
  ASSERT_TRUE(*started) << started->error().message;
  ride = activeRide(key);
  ASSERT_TRUE(ride);
  ASSERT_TRUE(playUntil([&] { return rideState("Tamika") == "driving"; }, 120s)) << rideState("Tamika");
  const simhost::Person* passenger = gamePerson(bo);
  ASSERT_NE(passenger, nullptr);
  EXPECT_FALSE(passenger->vehicle.isZero()) << "driving off without the passenger";
  ASSERT_TRUE(playUntil([&] { return rideState("Tamika") == "arrived"; }, 120s));
  ASSERT_TRUE(playUntil(
      [&] {
        const simhost::Person* d = gamePerson(driver);
        const simhost::Person* q = gamePerson(bo);
        return d && q && d->vehicle.isZero() && q->vehicle.isZero();
      },
      120s))
      << "not both out of the car";
  // Parked at the road by the place, they walk the rest.
  for (const std::string& who : {driver, bo})
    EXPECT_TRUE(playUntil(
        [&] {
          const simhost::Person* p = gamePerson(who);
          return p && p->vehicle.isZero() && std::hypot(p->position.x - 100, p->position.y - 460) < 5;
        },
        120s))
        << who << " never walked to the place";
  EXPECT_TRUE(playUntil([&] { return sawEvent("ride_arrived"); }));
}

// The player takes another car instead: the driver, a companion since it picked the player up, follows
// in its own car, behind the player's car while it drives and parked near the player on foot.
TEST_F(RideScene, ThePlayerInAnotherCarIsFollowedByTheDriversCar) {
  const link::EntityId car = rideToWaiting();
  ASSERT_FALSE(car.isZero());
  scenario("vehicle 96 196 30\n");
  const std::size_t mine = world().vehicles.size();
  scenario(fmt::format("enter {}\n", mine));
  ASSERT_TRUE(playUntil(
      [&] { return !asked("got into another car. You figure they're heading where they marked on the map").empty(); }));
  EXPECT_TRUE(playUntil([] { return fed("Tamika follows you in their car instead"); }));
  EXPECT_TRUE(playUntil([&] { return rideState("Tamika") == "failed"; })) << "the ride goes on beside the follow";
  // The player drives off north: the companion's car drives after it, 6 m behind at 20 m/s.
  const int before = drivesOf(driver, 20);
  for (int step = 1; step <= 15; ++step) {
    world().vehicles[mine - 1].position = {100, 200.0f + 10.0f * step, 30};
    world().vehicles[mine - 1].speed = 10;
    world().player.position = world().vehicles[mine - 1].position;
    play(1s);
  }
  ASSERT_TRUE(playUntil([&] { return drivesOf(driver, 20) > before; })) << "no drive after the player's car";
  // The player stops, gets out and stands: the companion parks near.
  world().vehicles[mine - 1].speed = 0;
  scenario("leave\n");
  ASSERT_TRUE(playUntil([&] { return parksOf(driver) > 0; }, 120s)) << "never parked by the player on foot";
  EXPECT_LT(fromPlayer(gamePerson(driver)->position), 61) << "parked beyond the distance that drives after the player";
}

}  // namespace
}  // namespace corvane::vehicles::scenes
