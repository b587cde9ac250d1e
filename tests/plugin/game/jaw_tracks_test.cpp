// JAW tracks and the calm-near rules for the people the plug-in manages and the companions, in the
// plug-in's static twin: the tracks as setJawTrack keeps them, and the calm native's calls per pass.
#include <gtest/gtest.h>

#include <string>

#include "plugin/game/lip_sync.h"
#include "plugin/game/records.h"
#include "plugin/world/world.h"
#include "tests/plugin/support/linked_game.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using link::EntityId;

// The NATOFF command in the last test spells this same hash as text, so the two must change
// together.
constexpr std::uint64_t kCalm = 0x9268240b607556b2ull;

class JawTracks : public ::testing::Test {
 protected:
  // The track table belongs to the plug-in's code and not to the fixture, so a track left by an
  // earlier test would still hold a slot. The tests count on the first speaker getting slot 0.
  void SetUp() override { plugin::game::forgetLipSync(); }
  void TearDown() override { plugin::game::forgetLipSync(); }
  const plugin::game::JawTrack& track(int i) { return plugin::game::jawTracks()[i]; }
  std::string id(int i) { return idText(plugin.world().people[static_cast<std::size_t>(i)].id); }
  StaticPlugin plugin;
};

TEST_F(JawTracks, EachCharacterIsALevelFrom0To15) {
  struct Case {
    const char* levels;
    std::uint8_t expected[4];
  };
  // A hex digit in either case gives its value; any other character gives 0 but still takes a
  // step. So "gG-Z" is four levels of 0, and "5 " is 5 followed by 0.
  const Case cases[] = {
      {"F", {0}}, {"f", {15}}, {"09af", {0, 9, 10, 15}}, {"gG-Z", {0, 0, 0, 0}}, {"5 ", {5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    plugin.command("JAW\t" + id(0) + "\t50\t" + c.levels);
    ASSERT_TRUE(track(0).active);
    // Has to stop the test on a mismatch: the loop below runs up to count, and expected holds only
    // four values.
    ASSERT_EQ(track(0).count, static_cast<std::int32_t>(std::string(c.levels).size()));
    for (int i = 0; i < track(0).count; ++i) EXPECT_EQ(track(0).levels[i], c.expected[i]) << i;
  }
}

TEST_F(JawTracks, ALongTrackKeeps1600LevelsAndEnds100MsAfterTheLast) {
  std::uint64_t now = simhost::SimHost::now();
  // The step is read as hex too: 0x14 is 20 ms. Of the 1700 levels 1600 are kept, so the end is 20
  // * 1600 + 100 = 32100 ms after the start.
  plugin.command("JAW\t" + id(0) + "\t0x14\t" + std::string(1700, '7'));
  EXPECT_EQ(track(0).count, 1600);
  EXPECT_EQ(track(0).stepMs, 20);
  EXPECT_EQ(track(0).startAt, now);
  EXPECT_EQ(track(0).endAt, now + 20 * 1600 + 100);
}

TEST_F(JawTracks, FourSpeakersAtOnceAndEarlyEnds) {
  auto& world = plugin.world();
  // Makes sure that people 0 to 4 exist, one more than the four slots.
  for (int i = 0; i < 3; ++i) world.addPerson({100.0f + i, 210.0f, 30.0f});
  for (int i = 0; i < 5; ++i) plugin.command("JAW\t" + id(i) + "\t100\tfff");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(track(i).id, world.people[static_cast<std::size_t>(i)].id);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(track(i).id == world.people[4].id) << "a fifth speaker is ignored";

  // The same person again continues in its own slot; step 0 or no levels end the track now.
  plugin.command("JAW\t" + id(2) + "\t40\t12");
  EXPECT_EQ(track(2).stepMs, 40);
  EXPECT_EQ(track(2).count, 2);
  std::uint64_t now = simhost::SimHost::now();
  // Ends by step 0 although levels are given; the next command ends by empty levels although its
  // step is valid.
  plugin.command("JAW\t" + id(1) + "\t0\tfff");
  plugin.command("JAW\t" + id(3) + "\t100\t");
  EXPECT_EQ(track(1).endAt, now);
  EXPECT_EQ(track(3).endAt, now);
  EXPECT_TRUE(track(1).active) << "the mouth still closes";

  // Frees the slots still active from above, which would otherwise fail the check below whatever
  // the zero id did.
  plugin::game::forgetLipSync();
  plugin.command("JAW\t" + std::string(32, '0') + "\t100\tfff");
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(track(i).active) << "the zero id is nobody";
}

// The player at the origin and one person along x.
class CalmNear : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin::world::resetCalmedPeople();
    plugin::game::resetGameRecords();
    auto& w = plugin.world();
    w.player.position = {0.0f, 0.0f, 30.0f};
    // With a single person left, the calm calls counted below can't come from somebody else.
    w.people.resize(1);
    w.people[0].position = {10.0f, 0.0f, 30.0f};
  }
  void TearDown() override {
    plugin::world::resetCalmedPeople();
    plugin::game::resetGameRecords();
  }
  simhost::Person& person() { return plugin.world().people[0]; }
  // A call of the calm native with 0 as its third argument counts as letting the person go.
  std::size_t releases() {
    std::size_t n = 0;
    for (const auto& call : plugin.host.calls())
      if (call.hash == kCalm && call.arguments.size() > 2 && call.arguments[2] == 0) ++n;
    return n;
  }
  StaticPlugin plugin;
};

TEST_F(CalmNear, ManagedPeopleAreCalmedWithin4point5MetresAndDroppedAt8WithoutTheNative) {
  plugin::game::rememberSpawnedPerson(person().id);
  const struct {
    // The order matters, as each step starts from the state the last one left: 4.51 m is too far
    // to begin, 4.5 m begins, and 7.9 m keeps a calm already begun. At 8 m the flag stays set
    // because no native call clears it.
    float x;
    bool calm;
  } steps[] = {{4.51f, false}, {4.5f, true}, {7.9f, true}, {8.0f, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.x);
    person().position.x = step.x;
    plugin.samplePeople();
    EXPECT_EQ(person().blockEvents, step.calm);
  }
  EXPECT_EQ(releases(), 0u) << "a managed person keeps the calm the plug-in gave it";
  // Dropped from the table at 8 m: closer again, it is calmed again.
  plugin.host.clearCalls();
  // The flag is still set from before, so only a new native call can show that the person had left
  // the table.
  person().position.x = 4.0f;
  plugin.samplePeople();
  EXPECT_EQ(plugin.host.callCount(kCalm), 1u);
}

TEST_F(CalmNear, ACompanionIsNeverCalmedAndACalmedOneIsDroppedWithoutTheNative) {
  person().position.x = 2.0f;
  plugin.samplePeople();
  ASSERT_TRUE(person().blockEvents);
  // Made a companion only after being calmed, so the next pass meets a companion who is still in
  // the table.
  plugin::game::companionSlots()[0].id = person().id;
  plugin.world().player.armed = true;
  plugin.samplePeople();
  EXPECT_EQ(releases(), 0u);
  EXPECT_TRUE(person().blockEvents);
  plugin.world().player.armed = false;
  plugin.host.clearCalls();
  plugin.samplePeople();
  EXPECT_EQ(plugin.host.callCount(kCalm), 0u) << "a companion is not calmed";

  // The calm native switched off: the table is frozen.
  plugin::game::companionSlots()[0].id = EntityId{};
  plugin.command("NATOFF\t9268240b607556b2");
  plugin.samplePeople();
  EXPECT_EQ(plugin.host.callCount(kCalm), 0u);
}

}  // namespace
}  // namespace corvane::test
