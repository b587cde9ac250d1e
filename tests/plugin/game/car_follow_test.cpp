// Car-follow jobs over the real pipe in the simulated game: the drive orders a job gives (their speed and
// stop distance tell the mode: 20 and 6 m behind the player's car, 15 and 40 m toward the player on
// foot), how often it gives them again in each distance band, parking near the player, the fight that
// stops it, the ninth start that takes the first record, and the car entry that starts one once seated.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "tests/plugin/support/linked_game.h"

namespace corvane::test {
namespace {

using link::EntityId;
using simhost::SimHost;

constexpr std::uint64_t kDriveOrder = 0x9A6288581D5D55D0ull;
constexpr std::uint64_t kTimedAction = 0x4CC61ED63BD62311ull;
constexpr std::uint64_t kEnter = 0xB92F63573DF1AF55ull;

float floatOf(std::uint64_t word) { return std::bit_cast<float>(static_cast<std::uint32_t>(word)); }

class CarFollow : public ::testing::Test {
 protected:
  simhost::World& world() { return game.host->world(); }
  // A driver at the wheel of a car of its own, at dy metres north of the player, kept where it is.
  EntityId driverAt(float dy) {
    const auto& player = world().player.position;
    const EntityId car = world().addVehicle({player.x, player.y + dy, player.z});
    const EntityId person = world().addPerson({player.x, player.y + dy, player.z});
    world().seat(person, car, -1);
    world().findPerson(person)->frozen = true;
    return person;
  }
  void act(const std::string& verb, const EntityId& person, const std::string& argument = "") {
    game.send({"ACT\t" + verb + "\t" + idText(person) + "\t\t" + argument});
  }
  struct Order {
    std::uint64_t at;  // game clock
    float speed, stop;
    bool park;
  };
  static void collect(const std::vector<simhost::NativeRecord>& calls, const EntityId& person,
                      std::vector<Order>& out) {
    for (const auto& r : calls) {
      if (r.arguments.size() < 2 || r.arguments[0] != person.first) continue;
      if (r.hash == kDriveOrder)
        out.push_back({SimHost::now(), floatOf(r.arguments[6]), floatOf(r.arguments[10]), false});
      if (r.hash == kTimedAction && r.arguments[4] == 6) out.push_back({SimHost::now(), 0, 0, true});
    }
  }
  // The orders an ACT gave at once.
  std::vector<Order> actOrders(const std::string& verb, const EntityId& person, const std::string& argument = "") {
    const std::size_t from = game.host->totalCalls();
    act(verb, person, argument);
    std::vector<Order> out;
    collect(game.host->calls(from, game.host->totalCalls()), person, out);
    return out;
  }
  // Runs the game for ms and answers the person's drive and park orders with their times.
  std::vector<Order> ordersFor(const EntityId& person, std::uint64_t ms) {
    std::vector<Order> out;
    std::size_t seen = game.host->totalCalls();
    const std::uint64_t until = SimHost::now() + ms;
    EXPECT_TRUE(runFramesUntil(
        *game.host,
        [&] {
          auto calls = game.host->calls(seen, game.host->totalCalls());
          seen += calls.size();
          collect(calls, person, out);
          return SimHost::now() >= until;
        },
        50));
    return out;
  }

  LinkedGame game;
};

TEST_F(CarFollow, TheIntervalsOfEachBandComeFromTheArgument) {
  struct Case {
    std::string argument;
    float distance;
    std::uint64_t intervalMs;
  };
  const Case cases[] = {
      {"3,30,90", 80, 3000}, {"3,30,90", 200, 30000}, {"3,30,90", 400, 90000}, {"0,200,7", 400, 7000},
      {"0,200,7", 80, 5000}, {"0,200,7", 200, 10000}, {"5,,40", 200, 10000},   {"5,,40", 400, 40000},
      {",7", 80, 5000},      {"", 400, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument + " at " + std::to_string(c.distance));
    const EntityId person = driverAt(c.distance);
    const std::uint64_t started = SimHost::now();
    auto first = actOrders("drive_after", person, c.argument);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FLOAT_EQ(first[0].speed, 15.0f);
    EXPECT_FLOAT_EQ(first[0].stop, 40.0f);
    auto orders = ordersFor(person, c.intervalMs + 700);
    ASSERT_EQ(orders.size(), 1u);
    const std::uint64_t gap = orders[0].at - started;
    EXPECT_GE(gap, c.intervalMs);
    EXPECT_LT(gap, c.intervalMs + 700) << "looked at every 500 ms";
    act("clear", person);
  }
}

TEST_F(CarFollow, AJobParksWithinFiftyMetresStaysParkedToSixtyAndChasesThePlayersCar) {
  const EntityId person = driverAt(45);
  auto first = actOrders("car_follow", person);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].park);
  world().player.position.y -= 10;  // 55 m: still parked
  EXPECT_TRUE(ordersFor(person, 6000).empty());
  world().player.position.y -= 6;  // 61 m: drives again
  auto again = ordersFor(person, 1000);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_FALSE(again[0].park);
  EXPECT_FLOAT_EQ(again[0].speed, 15.0f);
  // The player takes a car: within the next check the job goes behind it, whatever its plan said.
  world().seat(world().player.id, world().vehicles[0].id, -1);
  auto chase = ordersFor(person, 600);
  ASSERT_EQ(chase.size(), 1u);
  EXPECT_FLOAT_EQ(chase[0].speed, 20.0f);
  EXPECT_FLOAT_EQ(chase[0].stop, 6.0f);
}

TEST_F(CarFollow, AFightStopsTheJobAndTheNinthStartTakesTheFirstRecord) {
  const EntityId fighter = driverAt(80);
  ASSERT_EQ(actOrders("drive_after", fighter, "3").size(), 1u);
  world().findPerson(fighter)->inCombat = true;
  EXPECT_TRUE(ordersFor(fighter, 4000).empty());
  world().findPerson(fighter)->inCombat = false;
  EXPECT_EQ(ordersFor(fighter, 600).size(), 1u) << "a fresh order right after the fight";

  act("clear", fighter);
  std::vector<EntityId> nine;
  for (int i = 0; i < 9; ++i) {
    nine.push_back(driverAt(80.0f + static_cast<float>(i)));
    act("drive_after", nine.back(), "1");
  }
  game.runFor(100);
  // Every job gives its order again after a second, except the first one's, which the ninth took.
  const auto firstOrders = ordersFor(nine[0], 2100);
  EXPECT_TRUE(firstOrders.empty());
  const auto ninthOrders = ordersFor(nine[8], 2100);
  EXPECT_GE(ninthOrders.size(), 1u);
}

TEST_F(CarFollow, APersonSentToACarStartsFollowingOnceSeated) {
  auto& player = world().player.position;
  const EntityId car = world().addVehicle({player.x + 80, player.y, player.z});
  const EntityId person = world().addPerson({player.x + 78, player.y, player.z});
  world().findPerson(person)->lastVehicle = car;
  game.send({"ACT\tcar_follow\t" + idText(person) + "\t" + idText(car) + "\t"});
  bool entered = false;
  for (const auto& r : game.host->calls())
    entered = entered || (r.hash == kEnter && r.arguments[0] == person.first && r.arguments[2] == car.first);
  EXPECT_TRUE(entered) << "walks to the driver's door";
  auto orders = ordersFor(person, 5000);
  EXPECT_EQ(world().findPerson(person)->vehicle, car);
  ASSERT_GE(orders.size(), 1u);
  EXPECT_FLOAT_EQ(orders[0].speed, 15.0f);
}

}  // namespace
}  // namespace corvane::test
