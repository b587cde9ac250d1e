// SPAWN and SPAWNVEH: what the spawn queue is handed, and the refusals that answer at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/game/game_control.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

// A copy of the request's fields, so that the test can check them after the queue hook has
// returned.
struct Seen {
  std::string request;
  bool vehicle;
  std::uint64_t model;
  float x, heading;
  bool hasLook;
  std::uint8_t look[12];
};
// Kept outside the fixture because the hook's lambda captures nothing; SetUp empties it for each
// test.
std::vector<Seen> queued;

class SpawnCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    queued.clear();
    plugin::game::GameControl control;
    control.queueSpawn = [](const plugin::game::SpawnRequest& r) {
      Seen seen{r.requestId, r.vehicle, r.modelKey, r.at.x, r.heading, r.hasLook, {}};
      std::copy(r.look, r.look + 12, seen.look);
      queued.push_back(seen);
    };
    plugin::game::setGameControl(control);
  }
  // An empty control takes the hook out again, so later tests do not add to this list.
  void TearDown() override { plugin::game::setGameControl({}); }
  StaticPlugin plugin;
};

// Bytes count from 0, so bytes 4 to 7 are characters 9 to 16. In the second case only byte 7, 0a,
// is not zero, and that is enough. A look that fails the test does not stop the spawn: the request
// is still queued, without a look.
TEST_F(SpawnCommands, ALookIsTwelveBytesWithSomethingInBytesFourToSeven) {
  struct Case {
    std::string look;
    bool hasLook;
  };
  const Case cases[] = {
      {"0102030405060708090a0b0c", true},
      {"010203040000000a090a0b0c", true},
      {"0102030400000000090a0b0c", false},   // characters 9 to 16 all "0"
      {"0102030405060708090a0b0", false},    // 23 characters
      {"0102030405060708090a0b0c0", false},  // 25 characters
      {"", false},
  };
  for (const Case& c : cases) {
    queued.clear();
    plugin.command("SPAWN\tr1\t643ab47d\t1.5,2,3\t90.5\t" + c.look);
    ASSERT_EQ(queued.size(), 1u) << c.look;
    EXPECT_EQ(queued[0].hasLook, c.hasLook) << c.look;
    EXPECT_FALSE(queued[0].vehicle);
    EXPECT_EQ(queued[0].model, 0x643ab47du);
    EXPECT_FLOAT_EQ(queued[0].x, 1.5f);
    EXPECT_FLOAT_EQ(queued[0].heading, 90.5f);
  }
  plugin.command("SPAWN\tr2\tb779a091\t0,0,0\t0\t0102030405060708090a0b0c");
  // The pairs are read as hex in order: byte 4 is "05" and byte 11 is "0c", which is 12.
  EXPECT_EQ(queued.back().look[4], 5);
  EXPECT_EQ(queued.back().look[11], 12);
}

TEST_F(SpawnCommands, NoModelKeyIsRefusedAtOnceButAVehicleRequestAlwaysReachesTheQueue) {
  // A zero, a word that is not hex and an empty word all count as no key.
  for (const char* key : {"0", "zz", ""}) {
    plugin.command(std::string("SPAWN\tr\"3\\\t") + key + "\t1,2,3\t0");
    EXPECT_EQ(plugin.lastLine(), R"({"t":"spawned","req":"r\"3\\","ok":false,"id":"","why":"no model key"})") << key;
  }
  EXPECT_TRUE(queued.empty());
  // The same key "0" that refuses a person is passed on for a vehicle.
  plugin.command("SPAWNVEH\tr4\t0\t1,2,3\t0");
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(queued[0].vehicle);
  EXPECT_EQ(queued[0].request, "r4");
}

}  // namespace
}  // namespace corvane::test
