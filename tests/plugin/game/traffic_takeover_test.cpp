// TAKECAR over the real pipe in the simulated game: which traffic cars around the player are taken, what
// the answer says of each, and the natives that empty the answer or only skip their test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/base/jsonfields.h"
#include "tests/plugin/support/linked_game.h"
#include "tests/plugin/support/python_json.h"

namespace corvane::test {
namespace {

using link::EntityId;

class TrafficTakeover : public ::testing::Test {
 protected:
  TrafficTakeover() {
    world().vehicles.clear();
    world().player.position = {100, 200, 30};
  }
  simhost::World& world() { return game.host->world(); }
  // A car with a driver at dy metres north of the player.
  EntityId car(float dy, int vehicleClass = 1) {
    const EntityId id = world().addVehicle({100, 200 + dy, 30});
    world().findVehicle(id)->vehicleClass = vehicleClass;
    world().findVehicle(id)->model = 0x2b26f456u;
    const EntityId driver = world().addPerson({100, 200 + dy, 30});
    world().seat(driver, id, -1);
    return id;
  }
  // The cars of one answer: their ids found by the place they stood.
  Json ask(const std::string& arguments) {
    const std::size_t before = game.server.linesOfType("takecar").size();
    game.send({"TAKECAR\tt" + std::to_string(++asked) + "\t" + arguments});
    EXPECT_TRUE(runFramesUntil(*game.host, [&] { return game.server.linesOfType("takecar").size() > before; }));
    const auto lines = game.server.linesOfType("takecar");
    EXPECT_EQ(readByPython({lines.back()})[0].rfind("error", 0), std::string::npos) << lines.back();
    return Json::parse(lines.back());
  }

  LinkedGame game;
  int asked = 0;
};

TEST_F(TrafficTakeover, TheBoundsCountAndTheAnswerHoldsThePlaceBeforeTheMove) {
  const EntityId atNear = car(20), atFar = car(40);
  car(19.99f);
  car(40.01f);
  Json j = ask("20\t40\t4");
  EXPECT_EQ(j["req"], "t1");
  ASSERT_EQ(j["cars"].size(), 2u);
  EXPECT_EQ(j["cars"][0]["y"].get<double>(), 220.0);
  EXPECT_EQ(j["cars"][0]["z"].get<double>(), 30.0) << "the road height";
  EXPECT_EQ(j["cars"][0]["mk"], "000000002b26f456");
  EXPECT_EQ(j["cars"][1]["y"].get<double>(), 240.0);
  EXPECT_FLOAT_EQ(world().findVehicle(atNear)->position.z, -150.0f) << "taken off the road";
  EXPECT_FLOAT_EQ(world().findVehicle(atFar)->position.z, -150.0f);
  EXPECT_TRUE(ask("20\t40\t4")["cars"].empty()) << "the taken cars are far below now";

  for (int i = 0; i < 10; ++i) car(100.0f + static_cast<float>(i));
  struct Case {
    const char* count;
    std::size_t cars;
  };
  for (const Case& c : {Case{"0", 1}, Case{"-1", 1}, Case{"2", 2}, Case{"10", 4}})
    EXPECT_EQ(ask(std::string("90\t120\t") + c.count)["cars"].size(), c.cars) << c.count;
}

// The game's list of cars is good only until the next native: taking one car runs many, and the
// others are still taken.
TEST_F(TrafficTakeover, EveryCarOfTheListIsTakenWhenTheGameReusesItsMemory) {
  car(25);
  car(30);
  car(35);
  world().listsLastOneCall = true;
  EXPECT_EQ(ask("20\t40\t4")["cars"].size(), 3u);
}

TEST_F(TrafficTakeover, NoExcludedCarIsEverTaken) {
  const EntityId own = car(30);
  world().seat(world().player.id, own, 0);
  world().player.position = {100, 200, 30};
  world().addVehicle({100, 231, 30});  // parked, nobody at the wheel
  const EntityId story = car(32);
  world().findPerson(world().findVehicle(story)->driver)->storyCharacter = 0x1234;
  for (int excluded : {8, 13, 14, 15, 16, 18, 21}) car(33.0f + static_cast<float>(excluded) / 10.0f, excluded);
  EXPECT_TRUE(ask("25\t40\t4")["cars"].empty());
  const EntityId ok = car(36, 22);
  Json j = ask("25\t40\t4");
  ASSERT_EQ(j["cars"].size(), 1u);
  EXPECT_EQ(j["cars"][0]["y"].get<double>(), 236.0);
  (void)ok;
}

TEST_F(TrafficTakeover, ASwitchedOffClassNativeOnlySkipsItsTest) {
  car(30, 8);  // excluded by its class while the class native works
  EXPECT_TRUE(ask("20\t40\t1")["cars"].empty());
  game.send({"NATOFF\t0xb9a1d69f41f0839e"});
  EXPECT_EQ(ask("20\t40\t1")["cars"].size(), 1u);
}

class TrafficTakeoverOff : public TrafficTakeover, public ::testing::WithParamInterface<const char*> {};

TEST_P(TrafficTakeoverOff, AnswersNoCars) {
  car(30);
  game.send({std::string("NATOFF\t") + GetParam()});
  Json j = ask("20\t40\t1");
  EXPECT_EQ(j["req"], "t1");
  EXPECT_TRUE(j["cars"].empty());
}

INSTANTIATE_TEST_SUITE_P(EachOfFour, TrafficTakeoverOff,
                         ::testing::Values("0x05def27d30079634", "0x8f49ac9944bf22dd", "0x272487e09ec3ea2a",
                                           "0xf9f5fd94f97bc258"));

}  // namespace
}  // namespace corvane::test
