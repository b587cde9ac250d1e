// VFIT through the real plug-in in the simulated game: the fitting jobs' passes over several seconds,
// the parts the game resets between them, the police preset and parts found in the car's appearance
// record, and the commands that take no slot.
#include <gtest/gtest.h>

#include "tests/plugin/game/ride_game.h"

namespace corvane::test {
namespace {

using namespace rides;

// Each test builds its own simulated game, adds cars to its world, sends vfit commands that name
// them by id, and lets the game clock run. Results are read from the simulated vehicle (tint
// count, parts by slot, order of fitting) and from the number of matching log lines. Waiting for a
// count to be reached stops the test between two passes, where it can change the car. A longer run
// afterwards shows that nothing more happens.
constexpr std::uint32_t kSpoiler = 0x00c20479u, kBumper = 0x0151fe4du;
constexpr std::uint32_t kRedSpoiler = 0x11u, kWideBumper = 0x22u;
// Counting with this prefix alone finds pass lines of any number; passLine adds the figures to
// check one pass exactly.
constexpr const char* kPass = "Corvane: car copy pass ";

// The count covers the usable parts of the command, not its raw items: passLine(1, 1, 2) ends in
// "pass 1: 1 of 2 parts differed, fitted".
std::string passLine(int pass, int differed, int count) {
  return kPass + std::to_string(pass) + ": " + std::to_string(differed) + " of " + std::to_string(count) +
         " parts differed, fitted";
}

TEST(CarFitting, ATintAloneIsAppliedInPassesOneAndThreeWithNothingLogged) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  EntityId car = g.world().addVehicle({120, 200, 30});
  g.send({cmd::vfit(idText(car), "-", "10.9,20,30", "0", "-")});
  g.runFor(2900);
  EXPECT_EQ(g.vehicle(car).tints, 0) << "the car settles 3 s first";
  ASSERT_TRUE(g.until([&] { return g.vehicle(car).tints == 1; }));
  // The fraction is cut off, not rounded: 10.9 arrives as 10.
  EXPECT_EQ(g.vehicle(car).tint[0], 10);
  EXPECT_EQ(g.vehicle(car).tint[2], 30);
  g.runFor(1700);  // pass 2
  EXPECT_EQ(g.vehicle(car).tints, 1);
  ASSERT_TRUE(g.until([&] { return g.vehicle(car).tints == 2; }));
  g.runFor(5000);  // pass 4 and beyond
  EXPECT_EQ(g.vehicle(car).tints, 2);
  EXPECT_EQ(g.logged(kPass), 0u);
}

TEST(CarFitting, ACarNeverReadyIsDroppedAfterAMinuteWithNothingFitted) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  EntityId car = g.world().addVehicle({120, 200, 30});
  g.vehicle(car).fitReady = false;
  g.send({cmd::vfit(idText(car), "00c20479:11", "1,2,3", "0", "-")});
  // Half a second past the minute, so the job is already gone when the car becomes ready and can't
  // pick it up again.
  g.runFor(60'500);
  g.vehicle(car).fitReady = true;
  g.runFor(3000);
  EXPECT_TRUE(g.vehicle(car).fitted.empty());
  EXPECT_EQ(g.vehicle(car).tints, 0);
  EXPECT_EQ(g.logged(kPass), 0u);
}

TEST(CarFitting, PartsTheGameResetsAreFittedAgainAndEachPassLogsWhatDiffered) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  // The world maps part to slot, the reverse of the command's slot:part pairs.
  w.partSlots = {{kRedSpoiler, kSpoiler}, {kWideBumper, kBumper}};
  EntityId car = w.addVehicle({120, 200, 30});
  g.vehicle(car).parts = {{kBumper, kWideBumper}};  // the bumper is right already
  // An item with a zero value and one without a colon are skipped.
  g.send({cmd::vfit(idText(car), "1a2b:0,00c20479:00000011,beef,0151fe4d:22", "-", "0", "-")});
  ASSERT_TRUE(g.until([&] { return g.logged(kPass) == 1; }));
  // Four items were sent and two are usable; of those the bumper already matches, so only the
  // spoiler differs.
  EXPECT_EQ(g.logged(passLine(1, 1, 2).c_str()), 1u);
  EXPECT_EQ(g.vehicle(car).parts[kSpoiler], kRedSpoiler);
  g.vehicle(car).parts.clear();  // the game resets both while the car streams in
  ASSERT_TRUE(g.until([&] { return g.logged(kPass) == 2; }));
  EXPECT_EQ(g.logged(passLine(2, 2, 2).c_str()), 1u);
  ASSERT_TRUE(g.until([&] { return g.logged(kPass) == 4; }));
  EXPECT_EQ(g.logged(passLine(3, 0, 2).c_str()), 1u);
  EXPECT_EQ(g.logged(passLine(4, 0, 2).c_str()), 1u);
  // The spoiler is fitted in passes 1 and 2, the bumper only in pass 2 after the reset. Passes 3
  // and 4 find both in place and add nothing.
  EXPECT_EQ(g.vehicle(car).fitted, (std::vector<std::uint32_t>{kRedSpoiler, kRedSpoiler, kWideBumper}));
  g.runFor(5000);
  EXPECT_EQ(g.logged(kPass), 4u) << "four passes at most";
}

TEST(CarFitting, APoliceCarGetsItsPresetAndThePoliceItsRecordLists) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId cruiser = w.addVehicle({120, 200, 30});
  EntityId plain = w.addVehicle({130, 200, 30});
  // Of the three parts asked for, bb02 is absent from this record, which leaves 2 of 3. The
  // record's 1234 was not asked for and must not be added.
  g.game.image().addEntity({.id = cruiser,
                            .person = false,
                            .slot = 7,
                            .appearance = true,
                            .components = {0x0000aa01u, 0x0000cc03u, 0x00001234u}});
  g.send({cmd::vfit(idText(cruiser), "-", "-", "1a2b3c4d", "aa01,bb02,cc03"),
          cmd::vfit(idText(plain), "-", "-", "0", "dd04,-,ee05")});
  ASSERT_TRUE(g.until([&] { return g.logged("Corvane: police build: ") == 2; }));
  EXPECT_EQ(g.vehicle(cruiser).policePreset, 0x1a2b3c4du);
  EXPECT_EQ(g.vehicle(cruiser).policeParts, (std::vector<std::uint32_t>{0xaa01u, 0xcc03u}));
  EXPECT_EQ(g.logged("Corvane: police build: 2 of 3 police parts added"), 1u);
  EXPECT_TRUE(g.vehicle(plain).policeParts.empty());
  // The total is 1 although the list has three items: only dd04, before the "-", is counted. This
  // car was given no entity in the image, hence the reason in brackets.
  EXPECT_EQ(g.logged("Corvane: police build: 0 of 1 police parts added (no appearance component)"), 1u);
  g.runFor(8000);
  EXPECT_EQ(g.logged("Corvane: police build: "), 2u) << "in pass 2 only";
}

TEST(CarFitting, SixCarsAtOnceAndAnEmptyFitTakesNoSlot) {
  RideGame g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  std::vector<EntityId> cars;
  for (int i = 0; i < 8; ++i) cars.push_back(w.addVehicle({120.0f + 5 * i, 200, 30}));
  // The empty fit goes first on purpose: if it held a slot, cars[6] would be the seventh job and
  // the wait for its second tint would fail.
  std::vector<Command> fits = {cmd::vfit(idText(cars[0]), "-", "-", "0", "-")};
  for (int i = 1; i < 8; ++i) fits.push_back(cmd::vfit(idText(cars[i]), "-", "1,2,3", "0", "-"));
  fits.push_back(cmd::vfit(std::string(32, '0'), "-", "1,2,3", "0", "-"));
  g.send(fits);
  ASSERT_TRUE(g.until([&] { return g.vehicle(cars[6]).tints == 2; }));
  g.runFor(6000);
  EXPECT_EQ(g.vehicle(cars[0]).tints, 0);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(g.vehicle(cars[i]).tints, 2) << i;
  EXPECT_EQ(g.vehicle(cars[7]).tints, 0) << "a seventh car is dropped";
}

}  // namespace
}  // namespace corvane::test
