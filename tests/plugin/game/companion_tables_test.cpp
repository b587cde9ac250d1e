// The companions' tables on the static plug-in: the trail's numbering and its two searches, the
// arguments of detour, busy and step_out as ACT reads them, and where comp_bring puts a companion when
// neither a seat nor a trail point serves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "plugin/game/act.h"
#include "plugin/game/companions.h"
#include "plugin/game/records.h"
#include "plugin/game/tasks.h"
#include "platform/fault_guard.h"
#include "platform/process_memory.h"
#include "plugin/world/game_memory.h"
#include "tests/plugin/support/static_plugin.h"
#include "tools/simhost/game_process.h"

namespace corvane::test {
namespace {

using link::EntityId;
using plugin::Vec4;
using simhost::SimHost;
namespace game = plugin::game;

class CompanionTables : public ::testing::Test {
 protected:
  void SetUp() override {
    game::resetGameRecords();
    game::resetCompanionUpkeep();
    plugin.samplePeople();
  }
  void TearDown() override {
    game::resetGameRecords();
    game::resetCompanionUpkeep();
  }
  // Records a walk of the player, one point per entry.
  void walk(const std::vector<Vec4>& points) {
    for (const Vec4& p : points) game::recordTrailPoint(p);
  }
  StaticPlugin plugin;
};

TEST_F(CompanionTables, TrailPointsAreNumberedFromOneAndTheOldestDropOutAfter48) {
  EXPECT_EQ(game::nearestTrailPoint({0, 0, 0, 0}), 0) << "an empty trail has no point";
  const struct {
    Vec4 at;
    bool added;
  } steps[] = {
      {{0, 0, 0, 0}, true},           {{1.9f, 0, 0, 0}, false},       // under 2 m sideways
      {{0, 0, 1.4f, 0}, false},                                       // under 1.5 m up
      {{0, 0, 1.5f, 0}, true},        {{1.2f, 1.6f, 1.5f, 0}, true},  // 1.5 m up; exactly 2 m sideways
      {{1.2f, 1.6f, 1.5f, 0}, false},                                 // standing still adds none
  };
  int expected = 0;
  for (const auto& s : steps) {
    game::recordTrailPoint(s.at);
    expected += s.added ? 1 : 0;
    EXPECT_EQ(game::playerTrail().counter, expected) << s.at.x << "," << s.at.y << "," << s.at.z;
  }
  ASSERT_NE(game::trailPointNumbered(1), nullptr);
  EXPECT_EQ(game::trailPointNumbered(3)->x, 1.2f);
  for (int i = 0; i < 47; ++i) game::recordTrailPoint({10.0f + 3.0f * static_cast<float>(i), 0, 0, 0});
  EXPECT_EQ(game::playerTrail().counter, 50);
  EXPECT_EQ(game::playerTrail().count, 48);
  EXPECT_EQ(game::trailPointNumbered(2), nullptr) << "numbers 1 and 2 dropped out";
  ASSERT_NE(game::trailPointNumbered(3), nullptr);
  EXPECT_EQ(game::trailPointNumbered(3)->number, 3);
  EXPECT_EQ(game::trailPointNumbered(50)->x, 148.0f);
  EXPECT_EQ(game::trailPointNumbered(51), nullptr);
  EXPECT_EQ(game::trailPointNumbered(0), nullptr);
}

TEST_F(CompanionTables, TheNearestTrailPointIsUnder14MetresWithin3MetresUpAndTheNewerOnATie) {
  walk({{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 5, 0}, {30, 0, 0, 0}});  // numbers 1 to 4
  const struct {
    Vec4 from;
    int nearest;
  } cases[] = {
      {{1, 0, 0, 0}, 1},      {{5, 0, 0, 0}, 2},      // 5 m from both 1 and 2: the newer
      {{-13.9f, 0, 0, 0}, 1}, {{-14, 0, 0, 0}, 0},    // 14 m is too far
      {{20, 0, 2, 0}, 3},                             // point 3 lies exactly 3 m above
      {{20, 0, 1.9f, 0}, 4},                          // 3.1 m below point 3: of 2 and 4, both 10 m away, the newer
      {{20, 0, 8, 0}, 3},     {{20, 0, 8.1f, 0}, 0},  // 3.1 m above point 3, out of reach of the rest
      {{25, 0, 0, 0}, 4},     {{0, 13, 0, 0}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(game::nearestTrailPoint(c.from), c.nearest) << c.from.x << "," << c.from.y << "," << c.from.z;
}

TEST_F(CompanionTables, ThePointBehindIs14To45MetresBackAndNoneAfterAJumpOfMoreThan45) {
  const struct {
    const char* what;
    std::vector<Vec4> walk;
    Vec4 player;
    bool found;
    float x;
  } cases[] = {
      {"a walk in 3 m steps: the first point 14 m back or more", {}, {60, 0, 0, 7}, true, 45},
      {"nothing 14 m back yet", {{0, 0, 0, 0}, {5, 0, 0, 0}, {10, 0, 0, 0}}, {10, 0, 0, 0}, false, 0},
      {"exactly 45 m back", {{0, 0, 0, 0}, {40, 0, 0, 0}, {45, 0, 0, 0}}, {45, 0, 0, 0}, true, 0},
      {"a jump of 45.5 m", {{0, 0, 0, 0}, {45.5f, 0, 0, 0}}, {45.5f, 0, 0, 0}, false, 0},
      {"a teleport after the walk", {{0, 0, 0, 0}, {3, 0, 0, 0}, {200, 0, 0, 0}}, {200, 0, 0, 0}, false, 0},
      {"the player away from the trail's end", {{0, 0, 0, 0}, {3, 0, 0, 0}}, {20, 0, 0, 0}, true, 3},
  };
  for (const auto& c : cases) {
    game::resetCompanionUpkeep();
    if (c.walk.empty()) {
      for (int x = 0; x <= 60; x += 3) game::recordTrailPoint({static_cast<float>(x), 0, 0, 0});
    } else {
      walk(c.walk);
    }
    Vec4 spot{};
    EXPECT_EQ(game::trailPointBehind(c.player, &spot), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(spot.x, c.x) << c.what;
      EXPECT_EQ(spot.w, c.player.w) << c.what << ": the fourth float is the player's";
    }
  }
}

// The deadlines and radii that detour, busy and step_out set from their arguments.
TEST_F(CompanionTables, DetourBusyAndStepOutReadTheirArgumentsAsACTSendsThem) {
  const EntityId ana = plugin.world().people[0].id;
  ASSERT_TRUE(game::claimCompanionSlot(ana, false));
  game::CompanionSlot& slot = *game::companionSlotById(ana);
  const struct {
    const char* verb;
    const char* argument;
    std::uint64_t ms;  // from now
    float radius;
    int stay;  // detour only
  } cases[] = {
      {"detour", "", 120000, 90, 0},
      {"detour", "30000", 30000, 90, 0},
      {"detour", "4999", 120000, 90, 0},
      {"detour", "5000", 5000, 90, 0},
      {"detour", "700000", 600000, 90, 0},
      {"detour", "700000 stay", 700000, 90, 1},
      {"detour", "2000000,stay", 1800000, 90, 1},
      {"detour", "60000,500", 60000, 500, 0},
      {"detour", "60000,9.5", 60000, 90, 0},
      {"detour", "60000,1000", 60000, 1000, 0},
      {"detour", "60000,1001", 60000, 90, 0},
      {"detour", "stay", 120000, 90, 1},
      {"busy", "600000,3000", 600000, 3000, 0},
      {"busy", "1800000,3000", 1800000, 3000, 0},
      {"busy", "2000000", 1800000, 100, 0},
      {"busy", "4999", 120000, 100, 0},
      {"busy", "", 120000, 100, 0},
      {"busy", "60000,9", 60000, 100, 0},
      {"busy", "60000,10", 60000, 10, 0},
      {"busy", "60000,5001", 60000, 100, 0},
      {"step_out", "5000", 300000, 0, 0},
      {"step_out", "900000", 600000, 0, 0},
      {"step_out", "20000", 20000, 0, 0},
      {"step_out", "", 300000, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + " \"" + c.argument + "\"");
    slot.detourUntil = slot.busyUntil = slot.stepOutUntil = 0;
    std::uint64_t now = SimHost::now();
    game::runActCommand(c.verb, ana, EntityId{}, c.argument);
    std::string verb = c.verb;
    if (verb == "detour") {
      EXPECT_EQ(slot.detourUntil, now + c.ms);
      EXPECT_EQ(slot.detourRadius, c.radius);
      EXPECT_EQ(slot.detourStay, c.stay);
    } else if (verb == "busy") {
      EXPECT_EQ(slot.busyUntil, now + c.ms);
      EXPECT_EQ(slot.busyRadius, c.radius);
    } else {
      EXPECT_EQ(slot.stepOutUntil, now + c.ms);
      EXPECT_EQ(slot.holdRetaskAt, now + 4000);
      EXPECT_TRUE(game::inStepOutRecord(ana));
    }
  }
  // "end" ends at the next pass only what runs; unbusy ends at once.
  game::runActCommand("detour", ana, EntityId{}, "60000");
  game::runActCommand("busy", ana, EntityId{}, "60000");
  game::runActCommand("detour", ana, EntityId{}, "end");
  game::runActCommand("busy", ana, EntityId{}, "end");
  EXPECT_EQ(slot.detourUntil, 1u);
  EXPECT_EQ(slot.busyUntil, 1u);
  slot.detourUntil = slot.busyUntil = 0;
  game::runActCommand("detour", ana, EntityId{}, "end");
  game::runActCommand("busy", ana, EntityId{}, "end");
  EXPECT_EQ(slot.detourUntil, 0u);
  EXPECT_EQ(slot.busyUntil, 0u);
  game::runActCommand("unbusy", ana, EntityId{}, "");
  EXPECT_EQ(slot.busyUntil, SimHost::now());
  // A person without a slot: nothing is set, and step_out still gets it out of its vehicle.
  const EntityId ben = plugin.world().people[1].id;
  game::runActCommand("busy", ben, EntityId{}, "60000");
  EXPECT_EQ(game::companionSlotById(ben), nullptr);
}

// Without a free seat or a trail point comp_bring puts the companion 2 m behind the player, 0.8 m to the
// right for even slots and to the left for odd ones, whichever way the player faces.
TEST_F(CompanionTables, CompBringPutsTheCompanionBehindThePlayerOnTheSideOfItsSlot) {
  auto& world = plugin.world();
  const EntityId ana = world.people[0].id, ben = world.people[1].id;
  game::runActCommand("follow", ana, EntityId{}, "");
  game::runActCommand("follow", ben, EntityId{}, "");
  ASSERT_EQ(game::companionSlotById(ben) - game::companionSlots(), 1);
  const simhost::Position p = world.player.position;
  for (float degrees : {0.0f, 90.0f, 180.0f, 270.0f}) {
    world.player.heading = degrees;
    float h = degrees * 3.14159265f / 180.0f;
    float forwardX = -std::sin(h), forwardY = std::cos(h);  // the game's headings turn counter-clockwise
    float rightX = std::cos(h), rightY = std::sin(h);
    for (const EntityId& who : {ana, ben}) {
      bool even = who == ana;
      SCOPED_TRACE(std::to_string(degrees) + (even ? " even slot" : " odd slot"));
      game::runActCommand("comp_bring", who, EntityId{}, "");
      simhost::Position at = world.findPerson(who)->position;
      float dx = at.x - p.x, dy = at.y - p.y;
      EXPECT_NEAR(dx * forwardX + dy * forwardY, -2.0f, 0.02f) << "2 m behind";
      EXPECT_NEAR(dx * rightX + dy * rightY, even ? 0.8f : -0.8f, 0.02f);
      EXPECT_NEAR(at.z, p.z, 0.001f);
    }
  }
  EXPECT_EQ(plugin.host.logCount("Corvane: Teleport All: a companion was brought to you"), 8u);
}

// With the game's blip memory a companion's icon carries its name with the suffix, and a companion told
// to wait is shown waiting at the next pass.
TEST(CompanionIconNames, TheNameThroughBlipMemorySaysWithYouThenWaiting) {
  platform::installFaultGuard();
  simhost::GameProcess process;
  platform::processSimulation()->setEnvironmentBlock(process.environmentBlock());
  plugin::world::forgetGameMemory();
  {
    StaticPlugin plugin;
    plugin.samplePeople();
    game::resetGameRecords();
    game::resetCompanionIcons();
    const EntityId ana = plugin.world().people[0].id;
    plugin.world().nextBlip = 5;  // the game keeps a record for every handle it makes
    game::runActCommand("follow", ana, EntityId{}, "");
    char id[33];
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(ana.first),
                  static_cast<unsigned long long>(ana.second));
    plugin.command(std::string("COMPNAME\t") + id + "\tAna Reyes");
    game::companionIconPass();
    EXPECT_EQ(process.image().blipNames[5], "Ana Reyes (with you)");
    game::runActCommand("hold_here", ana, EntityId{}, "");
    game::companionIconPass();
    EXPECT_EQ(process.image().blipNames[5], "Ana Reyes (waiting)");
    EXPECT_TRUE(plugin.world().textLabels.empty()) << "no label borrowed while blip memory names";
    // Moved 5 m, the icon is moved in the game's record of it: the same icon, still named.
    plugin.world().findPerson(ana)->position.x += 5.0f;
    game::iconMovePass();
    ASSERT_EQ(plugin.world().blips.size(), 1u);
    EXPECT_EQ(plugin.world().blips[0].handle, 5);
    auto at = process.image().blipPosition(5);
    EXPECT_EQ(at[0], plugin.world().findPerson(ana)->position.x);
    EXPECT_EQ(at[1], plugin.world().findPerson(ana)->position.y);
    game::resetGameRecords();
    game::resetCompanionIcons();
  }
  platform::processSimulation()->setEnvironmentBlock(0);
  plugin::world::forgetGameMemory();
  platform::removeFaultGuard();
}

}  // namespace
}  // namespace corvane::test
