// Who left which car, through the vehicle events of the senses on snapshot pairs, and what a stranger
// does after getting out of the player's car.
#include "program/vehicles/carsense.h"

#include "program/companions/packages.h"
#include "program/npcs/npcstore.h"
#include "tests/program/vehicles/roads_fixture.h"

namespace corvane::vehicles::test {
namespace {

using namespace std::chrono_literals;

const std::string kTaxi = "000000000000TAC1";

class CarExitTest : public RoadsTest {
 protected:
  // A driver at (5, 0) gets out of a taxi beside the player on foot at the origin.
  void driverGetsOut(const std::string& id) {
    shot({}, {ped(id, 5).inVehicle().driving().vehicleModel(kTaxi)});
    npcs::getNPC(id);
    npcs::withNPC(id, [](npcs::NPC& n) { n.Name = "Rosa"; });
    shot({}, {ped(id, 5)});
  }
  // The command lines sent so far that start with prefix.
  std::vector<std::string> commands(std::string_view prefix) {
    while (auto line = client.nextLine(std::chrono::milliseconds(1))) received.push_back(*line);
    std::vector<std::string> out;
    for (const auto& l : received)
      if (l.starts_with(prefix)) out.push_back(l);
    return out;
  }
  std::vector<std::string> received;
};

TEST_F(CarExitTest, ACarOfTheModelLeftMomentsAgoNearbyIsNotThePlayers) {
  struct Case {
    const char* name;
    std::chrono::seconds after;
    double metres;
    bool taken;
  } cases[] = {
      {"FiveSecondsEightMetres", 5s, 8, true}, {"TwentyFiveSeconds", 25s, 8, false}, {"FifteenMetres", 5s, 15, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testClock().advance(5min);
    forgetEvents();
    const std::string driver = entity(90 + n++);
    driverGetsOut(driver);
    testClock().advance(c.after);
    const double x = 5 + c.metres;
    shot(SnapPlayer().at(x), {ped(driver, 5)});
    shot(SnapPlayer().at(x).inVehicle().driving().vehicleModel(kTaxi), {ped(driver, 5)});
    auto in = eventsOf("player_entered_vehicle");
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(has(in[0].Text, ", right after Rosa got out of it: it doesn't look like theirs"), c.taken) << in[0].Text;
    EXPECT_EQ((*in[0].Data)["taken"], c.taken);
    shot(SnapPlayer().at(x), {ped(driver, 5)});
    auto out = eventsOf("player_left_vehicle");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ((*out[0].Data)["owner_assumed"], !c.taken) << out[0].Text;
  }
}

TEST_F(CarExitTest, GettingBackIntoOnesOwnCarIsNeverFlaggedAndOldExitsGo) {
  const std::string driver = entity(95);
  driverGetsOut(driver);
  testClock().advance(5s);
  shot({}, {ped(driver, 5).inVehicle().driving().vehicleModel(kTaxi)});
  auto in = eventsOf("entered_vehicle");
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ((*in[0].Data)["taken"], false) << in[0].Text;
  EXPECT_EQ(carExitCount(), 1u);
  testClock().advance(31s);
  driverGetsOut(entity(96));
  EXPECT_EQ(carExitCount(), 1u) << "the exit of 31 s ago is gone";
}

class LeftPlayersCar : public CarExitTest {
 protected:
  // A stranger rides in the player's car and gets out, standing still beside it.
  void strangerGetsOut() {
    shot({}, {ped(kStranger, 2).inVehicle().inPlayersVehicle()});
    shot({}, {ped(kStranger, 2).movement("still")});
  }
  bool wandered() { return !commands("ACT\twander\t" + kStranger + "\t" + std::string(kZeroId)).empty(); }
  const std::string kStranger = entity(97);
};

TEST_F(LeftPlayersCar, AnIdleStrangerWandersOff) {
  strangerGetsOut();
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    testClock().advance(500ms);
    return wandered();
  }));
  // The line is written just after the command is sent.
  EXPECT_TRUE(corvane::test::waitUntil([&] { return anyHas(log("travel"), "got out of Vic's car and wanders off"); }));
}

TEST_F(LeftPlayersCar, OneStillTalkingIsWatchedForAboutTwoMinutes) {
  ASSERT_TRUE(companions::registerPackage(kStranger, "Corvane_TalkPackage", 80, 0, false, "", "player", "test"));
  strangerGetsOut();
  settle(100s);
  EXPECT_FALSE(wandered());
  // Still watched: done talking, it leaves.
  ASSERT_TRUE(companions::unregisterPackage(kStranger, "Corvane_TalkPackage"));
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    testClock().advance(500ms);
    return wandered();
  }));
}

TEST_F(LeftPlayersCar, PastTheWatchNothingIsDone) {
  ASSERT_TRUE(companions::registerPackage(kStranger, "Corvane_TalkPackage", 80, 0, false, "", "player", "test"));
  strangerGetsOut();
  settle(140s);
  // The watch has ended (its task is done) before the talk does.
  ASSERT_TRUE(corvane::test::waitUntil([] {
    testClock().advance(500ms);
    return corvane::backgroundIdle();
  }));
  ASSERT_TRUE(companions::unregisterPackage(kStranger, "Corvane_TalkPackage"));
  settle(10s);
  EXPECT_FALSE(wandered());
}

}  // namespace
}  // namespace corvane::vehicles::test
