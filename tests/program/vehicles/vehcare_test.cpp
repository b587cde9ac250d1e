// Car stops from the care readings of the player's vehicle, snapshot by snapshot through the real link.
#include "program/vehicles/vehcare.h"

#include "tests/program/vehicles/roads_fixture.h"

namespace corvane::vehicles::test {
namespace {

using namespace std::chrono_literals;

// The readings of the player's car.
SnapCare car() { return SnapCare("CAR7"); }

// The player at the wheel of the car with these readings (and a wanted level).
SnapPlayer inCar(SnapCare readings, int wanted = 0) {
  return SnapPlayer().inVehicle().driving().care(readings.inside()).wanted(wanted);
}

// One row of the table: the readings in two snapshots in a row and the full list of event kinds
// the pair must give. An empty list means that the change must pass without an event.
struct StopCase {
  const char* name;
  SnapCare before, after;
  int wantedBefore = 0, wantedAfter = 0;
  std::vector<std::string> kinds;
};

class CarStops : public RoadsTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CarStops, ComparedWithTheLastReading) {
  const StopCase& c = GetParam();
  // The first snapshot gives the reading to compare with. Both rows' readings carry the id CAR7,
  // so the second is taken as the same car.
  shot(inCar(c.before, c.wantedBefore));
  shot(inCar(c.after, c.wantedAfter));
  // The whole list is compared, so an extra car event fails the row just as a missing one does.
  EXPECT_EQ(kindsOf("car_"), c.kinds);
}

// The rows sit on both sides of the rules. A fuel rise of 0.75 is a stop and one of 0.05 isn't,
// while an engine rise of 0.12 is already a repair. With a new paint, the repair gives no event of
// its own. Paint 0 on either side rules out a respray, and a level missing before can't count as
// having risen.
INSTANTIATE_TEST_SUITE_P(
    Table, CarStops,
    ::testing::Values(StopCase{"Refuelled", car().fuel(0.20), car().fuel(0.95), 0, 0, {"car_refueled"}},
                      StopCase{"ASmallRiseIsNoStop", car().fuel(0.20), car().fuel(0.25), 0, 0, {}},
                      StopCase{"EngineRepaired", car().engine(0.5), car().engine(0.62), 0, 0, {"car_repaired"}},
                      StopCase{"BodyRepaired", car().body(0.3), car().body(1.0), 0, 0, {"car_repaired"}},
                      StopCase{"ResprayedAndRepairedIsOneEvent",
                               car().engine(0.4).body(0.4).paint(5),
                               car().engine(1.0).body(1.0).paint(9),
                               0,
                               0,
                               {"car_resprayed"}},
                      StopCase{"PaintZeroIsNoReading", car().paint(5), car().paint(0), 0, 0, {}},
                      StopCase{"FromNoPaintIsNoRespray", car().paint(0), car().paint(9), 0, 0, {}},
                      StopCase{"ReadingsMissingBeforeAreNoRise", car(), car().fuel(1.0).engine(1.0), 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoadsTest, TheRefuelTextNamesBothLevels) {
  shot(inCar(car().fuel(0.20)));
  shot(inCar(car().fuel(0.95)));
  auto fuel = eventsOf("car_refueled");
  ASSERT_EQ(fuel.size(), 1u);
  EXPECT_EQ(fuel[0].Text, "Vic just stopped for gas and filled up their car (the tank went from 20% to 95%)");
  // The data keeps the levels as fractions; only the text turns them into percent.
  EXPECT_EQ((*fuel[0].Data)["from"], 0.20);
  EXPECT_EQ((*fuel[0].Data)["to"], 0.95);
  EXPECT_EQ(fuel[0].Importance, 1);
}

TEST_F(RoadsTest, AResprayThatShookTheCopsAndNoSecondWithinTwoMinutes) {
  // One pair sets both flags: the engine going from 0.4 to 1.0 makes it repaired, and the wanted
  // level going from 2 to 0 makes it lost_cops.
  shot(inCar(car().engine(0.4).paint(5), 2));
  shot(inCar(car().engine(1.0).paint(9), 0));
  auto sprayed = eventsOf("car_resprayed");
  ASSERT_EQ(sprayed.size(), 1u);
  EXPECT_EQ(sprayed[0].Text,
            "Vic just had their car repaired and resprayed at a body shop: fixed up and a new colour, and the respray "
            "shook off the cops");
  EXPECT_EQ((*sprayed[0].Data)["repaired"], true);
  EXPECT_EQ((*sprayed[0].Data)["lost_cops"], true);
  EXPECT_TRUE(eventsOf("car_repaired").empty());
  testClock().advance(60s);
  shot(inCar(car().paint(3)));
  EXPECT_EQ(eventsOf("car_resprayed").size(), 1u) << "the same key within 120 s";
  // 60 s and 61 s make 121 s since the first respray, just past the 120 s in which the new paint
  // of 3 was held back.
  testClock().advance(61s);
  shot(inCar(car().paint(4)));
  EXPECT_EQ(eventsOf("car_resprayed").size(), 2u);
}

TEST_F(RoadsTest, AReadingAfterHalfAnHourIsAFirstReading) {
  shot(inCar(car().fuel(0.2)));
  testClock().advance(31min);
  shot(inCar(car().fuel(0.9)));
  EXPECT_TRUE(eventsOf("car_").empty());
  // No time is added between the next two readings, so here the switch alone keeps the rise from
  // 0.2 to 0.9 silent.
  updateConfig([](Config& c) { c.CarStopEvents = false; });
  shot(inCar(car().fuel(0.2)));
  shot(inCar(car().fuel(0.9)));
  EXPECT_TRUE(eventsOf("car_").empty());
}

TEST_F(RoadsTest, TheStoreKeepsOnlyRecentCarsOnceItHoldsMoreThanForty) {
  for (int i = 0; i < 41; ++i) {
    shot(inCar(SnapCare("OLD" + std::to_string(i)).fuel(0.5)));
  }
  // Being over forty isn't enough to drop a car: all 41 were read recently, so all stay.
  EXPECT_EQ(carCareSize(), 41u);
  testClock().advance(61min);
  // This 42nd car comes when the others are 61 minutes old, so they go and it alone is left.
  shot(inCar(car().fuel(0.5)));
  EXPECT_EQ(carCareSize(), 1u);
}

}  // namespace
}  // namespace corvane::vehicles::test
