// The readers of single commands on the simulated game's memory, with the plug-in's static twin: the map
// waypoint through the game's function or not at all, outfit keys and the layout the first person fixes,
// vehicle looks, the tint, blip names and records, and faults inside the game's functions.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/fault_guard.h"
#include "platform/process_memory.h"
#include "plugin/world/game_memory.h"
#include "tests/plugin/support/static_plugin.h"
#include "tools/simhost/game_process.h"

namespace corvane::test {
namespace {

namespace build = plugin::world::build;
namespace world = plugin::world;
using link::EntityId;
using simhost::Fake;

// The simulated game knows an id only once a test adds it, so a test that leaves kCar out can use
// it as an entity the game lacks.
const EntityId kAnna{0x0000000200000001ull, 0xb1}, kBen{0x0000000200000002ull, 0xb2},
    kCleo{0x0000000200000003ull, 0xb3}, kCar{0x0000000300000001ull, 0xc1};

// Gives a test its own plug-in twin and simulated game. The readers are free functions that
// remember matches, the fixed outfit layout and switched-off features between calls, so the
// fixture has to reset that memory around the test.
class GameReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::installFaultGuard();  // the faults of the game's functions end only their calls
    platform::processSimulation()->setEnvironmentBlock(game.environmentBlock());
    // Without this, a layout or a fault remembered from the test before would decide the results
    // of this one.
    world::forgetGameMemory();
  }
  // Runs before the members are destroyed, so the simulation lets go of the environment block
  // while the game that owns it still exists.
  void TearDown() override {
    platform::processSimulation()->setEnvironmentBlock(0);
    world::forgetGameMemory();
    platform::removeFaultGuard();
  }
  simhost::GameImage& image() { return game.image(); }
  std::size_t logged(const char* text) { return plugin.host.logCount(text); }

  StaticPlugin plugin;
  simhost::GameProcess game;
};

TEST_F(GameReaders, TheWaypointGoesThroughTheGamesOwnFunction) {
  EXPECT_TRUE(world::setMapWaypoint(100.0f, 200.0f, 31.5f));
  // A second call with other values shows that every call reaches the game, while the log line
  // below is still written once.
  EXPECT_TRUE(world::setMapWaypoint(-5.0f, 7.0f, 2.0f));
  ASSERT_EQ(image().waypoints.size(), 2u);
  EXPECT_EQ(image().waypoints[0].x, 100.0f);
  EXPECT_EQ(image().waypoints[0].y, 200.0f);
  EXPECT_EQ(image().waypoints[0].z, 31.5f);
  // The function gets the z value twice, as the third coordinate and as the height, so both must
  // be 31.5.
  EXPECT_EQ(image().waypoints[0].height, 31.5f);
  EXPECT_EQ(logged("Corvane: map waypoint through the game's own Waypoint_Set"), 1u);
}

TEST_F(GameReaders, AGetterWithAnotherDisplacementLeavesTheWaypointToTheNativeAndSaysSoOnce) {
  // The byte changes after SetUp has forgotten the memory and still counts, so the getter is
  // compared at first use. The change must therefore come before the first setMapWaypoint.
  image().writeBytes(build::kWaypointGetter.offset + 3, {0x59});  // the displacement's first byte
  EXPECT_FALSE(world::setMapWaypoint(100.0f, 200.0f, 30.0f));
  EXPECT_FALSE(world::setMapWaypoint(100.0f, 200.0f, 30.0f));
  EXPECT_EQ(image().calls(Fake::WaypointSet), 0);
  EXPECT_EQ(logged("Corvane: map waypoint through the native (Waypoint_Set not matched in this build)"), 1u);
  EXPECT_EQ(logged("through the game's own"), 0u);
}

TEST_F(GameReaders, AFaultInTheWaypointFunctionLeavesItToTheNativeForGood) {
  image().makeFault(Fake::WaypointSet);
  EXPECT_FALSE(world::setMapWaypoint(1.0f, 2.0f, 3.0f));
  // With the fault lifted the function would work again, so the second false can only come from
  // the remembered failure. The call count of 1 below is the faulting call itself.
  image().makeFault(Fake::WaypointSet, false);
  EXPECT_FALSE(world::setMapWaypoint(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(image().calls(Fake::WaypointSet), 1);
  EXPECT_TRUE(image().waypoints.empty());
}

TEST_F(GameReaders, TheFirstPersonReadFixesTheOutfitLayoutForEveryoneAfter) {
  image().addEntity(
      {.id = kAnna, .slot = 1, .matchKey = 0x11223344, .layout = 6, .keyA = 0xAAAA0001, .keyC = 0xCCCC0001});
  image().addEntity(
      {.id = kBen, .slot = 5, .matchKey = 0x55667788, .layout = 2, .keyA = 0xAAAA0002, .keyC = 0xCCCC0002});
  image().addEntity(
      {.id = kCleo, .slot = 9, .matchKey = 0x99AABBCC, .layout = 6, .keyA = 0xAAAA0003, .keyC = 0xCCCC0003});
  std::uint8_t keys[12] = {};
  ASSERT_TRUE(world::readOutfitKeys(kAnna, keys));
  // The 12 bytes are keyA, the match key and keyC, each with its low byte first: 0xAAAA0001 gives
  // 01 00 AA AA, 0x11223344 gives 44 33 22 11, and 0xCCCC0001 gives 01 00 CC CC.
  const std::uint8_t anna[12] = {0x01, 0x00, 0xAA, 0xAA, 0x44, 0x33, 0x22, 0x11, 0x01, 0x00, 0xCC, 0xCC};
  EXPECT_EQ(std::memcmp(keys, anna, 12), 0);
  EXPECT_EQ(logged("Corvane: outfit keys read (layout 6)"), 1u);
  EXPECT_EQ(logged("Corvane: ped component record matched (outfit keys can be read)"), 1u);
  // Ben's keys lie under layout 2 only: with layout 6 fixed he has none.
  EXPECT_FALSE(world::readOutfitKeys(kBen, keys));
  // Cleo shares layout 6 and is read after Ben's failure, so a failed read does not undo the fixed
  // layout.
  EXPECT_TRUE(world::readOutfitKeys(kCleo, keys));
  EXPECT_EQ(keys[0], 0x03);
  // The text leaves out the layout number, so a second line for another layout would be counted
  // too.
  EXPECT_EQ(logged("Corvane: outfit keys read"), 1u);
}

TEST_F(GameReaders, APersonWhoseMatchBytesDifferUnderEveryLayoutGetsNoKeysAndFixesNothing) {
  // The component record carries another key than the person's key record.
  simhost::EntitySpec odd{.id = kBen, .slot = 5, .matchKey = 0x55667788, .layout = 4};
  image().addEntity(odd);
  image().addEntity({.id = kCleo, .slot = 9, .matchKey = 0, .layout = 3});  // no key record at all
  image().addEntity({.id = kAnna, .slot = 1, .matchKey = 0x11223344, .layout = 3, .keyA = 7, .keyC = 9});
  std::uintptr_t record = image().entityRecord(kBen);
  std::uintptr_t keyRecord;
  // The entity record holds a pointer to the key record. Following it and overwriting only the
  // match key there leaves 0x55667788 in the component record, so the two disagree whichever
  // layout is tried.
  std::memcpy(&keyRecord, reinterpret_cast<const void*>(record + build::entity::kKeyRecord), 8);
  std::uint32_t other = 0x01020304;
  std::memcpy(reinterpret_cast<void*>(keyRecord + build::entity::kMatchKey), &other, 4);
  std::uint8_t keys[12] = {};
  EXPECT_FALSE(world::readOutfitKeys(kBen, keys));
  EXPECT_FALSE(world::readOutfitKeys(kCleo, keys));
  EXPECT_EQ(logged("Corvane: outfit keys read"), 0u);
  // Anna lies under layout 3 and Ben under 4. Her success after two failures shows that neither of
  // them fixed a layout.
  EXPECT_TRUE(world::readOutfitKeys(kAnna, keys));
  EXPECT_EQ(logged("Corvane: outfit keys read (layout 3)"), 1u);
  EXPECT_FALSE(world::readOutfitKeys(kCar, keys)) << "an entity the game does not have";
}

TEST_F(GameReaders, WithoutTheComponentRowsReferenceThereAreNoOutfitKeys) {
  // Anna's own records are whole; only the code bytes that lead to the component rows are spoiled,
  // and that alone must stop the read.
  image().writeBytes(build::kPedComponent32.offset + build::kPedComponentReference + 3, {0x00});
  image().addEntity({.id = kAnna, .slot = 1, .matchKey = 0x11223344, .layout = 6, .keyA = 1, .keyC = 2});
  std::uint8_t keys[12] = {};
  EXPECT_FALSE(world::readOutfitKeys(kAnna, keys));
  EXPECT_EQ(logged("Corvane: ped component record not matched in this build (no outfit keys)"), 1u);
}

TEST_F(GameReaders, TheTintIsRoundedAndClampedAndTheAppearanceRecordIsFound) {
  image().addEntity({.id = kCar,
                     .person = false,
                     .slot = 4,
                     .shader = true,
                     .tint = {1.2f, -0.1f, 0.5f},
                     .appearance = true,
                     .rgb = {10, 20, 30},
                     .variation = 5});
  image().addEntity({.id = kAnna, .slot = 1});
  std::int32_t rgb[3] = {};
  ASSERT_TRUE(world::readEntityTint(kCar, rgb));
  // A channel is scaled by 255, rounded and held within 0 to 255: 1.2 gives 306 and is cut to 255,
  // -0.1 falls below zero and becomes 0, and 0.5 gives 127.5, which rounds up to 128.
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 128);
  EXPECT_FALSE(world::readEntityTint(kAnna, rgb)) << "no shader record";
  std::uintptr_t look = world::vehicleAppearanceRecord(kCar);
  ASSERT_NE(look, 0u);
  // In the appearance record the colour bytes start at 0x28, so blue is at 0x2A, and the variation
  // is at 0x61.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(look)[0x28], 10);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(look)[0x2A], 30);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(look)[0x61], 5);
  EXPECT_EQ(world::vehicleAppearanceRecord(kAnna), 0u);
  // The same car was read successfully above, so this false comes from the fault and not from a
  // lacking record.
  image().makeFault(Fake::ShaderParams);
  EXPECT_FALSE(world::readEntityTint(kCar, rgb)) << "a fault ends the call";
}

TEST_F(GameReaders, BlipsAreNamedAndFoundOnlyThroughTheirOwnRecords) {
  image().setBlip(6, 99, 0);  // the record of another handle
  image().setBlip(7, 7, 1);   // its byte at 0x14A set
  EXPECT_TRUE(world::blipName(5, "Anna (on the way)"));
  EXPECT_EQ(image().blipNames[5], "Anna (on the way)");
  // The text object made for the name must be given back to the game after the call, once for the
  // one name set so far.
  EXPECT_EQ(image().blipNamesFreed, 1);
  EXPECT_EQ(world::blipLookup(5), image().blipRecord(5));
  EXPECT_FALSE(world::blipName(6, "Ben"));
  EXPECT_EQ(world::blipLookup(6), 0u);
  // The byte at 0x14A bars only the lookup: blip 7 can still be named. A record with another
  // handle, as for blip 6, bars both.
  EXPECT_TRUE(world::blipName(7, "Cleo"));
  EXPECT_EQ(world::blipLookup(7), 0u);
  // An empty text and the handle 0 are both refused.
  EXPECT_FALSE(world::blipName(8, ""));
  EXPECT_FALSE(world::blipName(0, "nobody"));
  std::string longName(200, 'n');
  EXPECT_TRUE(world::blipName(9, longName.c_str()));
  // A name that is too long is cut and still set: of 200 characters, 123 reach the game.
  EXPECT_EQ(image().blipNames[9].size(), 123u);
}

TEST_F(GameReaders, AFaultWhileNamingABlipEndsBlipNamesForGood) {
  image().makeFault(Fake::BlipSetName);
  EXPECT_FALSE(world::blipName(5, "Anna"));
  image().makeFault(Fake::BlipSetName, false);
  EXPECT_FALSE(world::blipName(5, "Anna"));
  EXPECT_EQ(image().calls(Fake::BlipSetName), 1);
  EXPECT_FALSE(world::memoryFeatures().blipNamesUsable);
  // The fault in naming switches off the lookup as well, although the lookup itself never faulted.
  EXPECT_EQ(world::blipLookup(5), 0u);
  image().makeFault(Fake::HandleToEntity);
  EXPECT_EQ(world::gameEntityRecord(kAnna), 0u);
}

TEST(TextBounds, AppendsKeepWhatComesFirstAndTheZero) {
  char buffer[5] = "ab";
  // Of the 5 bytes, "ab" takes two and the closing zero one, so two digits fit, and they are the
  // leading ones of 12345.
  world::appendUintBounded(buffer, sizeof buffer, 12345);
  EXPECT_STREQ(buffer, "ab12");
  char zero[8] = "";
  world::appendUintBounded(zero, sizeof zero, 0);
  world::appendTextBounded(zero, sizeof zero, " on the way");
  // Zero is written as one digit, not as nothing. It leaves room for 6 of the text's characters
  // before the closing zero in 8 bytes.
  EXPECT_STREQ(zero, "0 on th");
}

}  // namespace
}  // namespace corvane::test
