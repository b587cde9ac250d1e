// The small sections of game control on the static plug-in's own frames, linked to a pipe server: the
// deferred weapon steps that the weapon verbs queue (the single step, four holsters, the weapon setting)
// and the placement hold of a person just placed.
#include <gtest/gtest.h>

#include "plugin/game/frame_work.h"
#include "plugin/host/frame.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using link::EntityId;
using simhost::SimHost;
namespace game = plugin::game;

constexpr std::uint64_t kWeaponStep = 0x1acceb7bc3d619f5ull;
constexpr std::uint64_t kWeaponInHand = 0xab6883f352096d4dull;
constexpr std::uint64_t kWeaponSetting = 0xff803f19df75e777ull;
constexpr std::uint64_t kPresence = 0x37b27ed0e86b4b03ull;
constexpr std::uint64_t kSettle = 0xb88626548bb4610bull;

// Members are built in the order they are declared and destroyed in reverse, so the plug-in starts
// after its folder and pipe server exist and is gone before either of them.
class DeferredSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runFramesUntil(plugin.host, [] { return plugin::driverState().gameReady; }));
    // Assigned through the reference the accessor returns, so a test begins with an empty queue
    // whatever the start-up frames left in it.
    game::deferredWeaponSteps() = game::DeferredWeaponSteps{};
  }
  // Copies the matching records in call order, so a result taken earlier stays valid while later
  // frames add calls. It covers the calls since the last clearCalls.
  std::vector<simhost::NativeRecord> callsOf(std::uint64_t hash) {
    std::vector<simhost::NativeRecord> out;
    for (auto& r : plugin.host.calls())
      if (r.hash == hash) out.push_back(r);
    return out;
  }
  // Runs frames until the clock has moved ms on.
  void runFor(std::uint64_t ms) {
    // The wait ends on the first frame at or past ms, so it can overshoot: with frames of 16 ms,
    // runFor(680) ends after 688 ms.
    std::uint64_t from = SimHost::now();
    ASSERT_TRUE(runFramesUntil(plugin.host, [&] { return SimHost::now() - from >= ms; }));
  }
  simhost::World& world() { return plugin.world(); }

  PrivateRuntimeFolder runtime;
  LinkServer server;
  RunningStaticPlugin plugin;
};

TEST_F(DeferredSteps, TheSingleStepRunsAtItsDeadlineOnceAndOnlyOnTheLiving) {
  const EntityId ana = world().people[0].id;
  auto& steps = game::deferredWeaponSteps();
  steps.stepPerson = ana;
  steps.stepAt = SimHost::now() + 700;
  plugin.host.clearCalls();
  // 688 ms have passed when this returns, still short of the 700 ms deadline. The next wait
  // carries the clock beyond it.
  runFor(680);
  EXPECT_TRUE(callsOf(kWeaponStep).empty());
  runFor(100);
  auto calls = callsOf(kWeaponStep);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments, (std::vector<std::uint64_t>{ana.first, ana.second, 0, 0}));
  EXPECT_EQ(world().people[0].weaponSteps, 1);
  EXPECT_EQ(steps.stepAt, 0u);
  // A dead person: the entry goes all the same.
  world().people[1].dead = true;
  steps.stepPerson = world().people[1].id;
  steps.stepAt = SimHost::now() + 10;
  runFor(50);
  // The calls were not cleared after the first half, so a count still at 1 means the dead person
  // got no step, although the slot was emptied.
  EXPECT_EQ(callsOf(kWeaponStep).size(), 1u);
  EXPECT_EQ(steps.stepAt, 0u);
  EXPECT_TRUE(steps.stepPerson.isZero());
}

TEST_F(DeferredSteps, AHolsterPutsTheWeaponAwayUnlessThePersonFightsOrIsDead) {
  auto& people = world().people;
  people[0].weapon = 0x1b06d571u;
  people[0].armed = true;
  people[1].inCombat = true;
  people[2].dead = true;
  auto& steps = game::deferredWeaponSteps();
  std::uint64_t due = SimHost::now() + 300;
  steps.holsters[0] = {people[0].id, due};
  steps.holsters[1] = {people[1].id, due};
  steps.holsters[2] = {people[2].id, due};
  steps.holsters[3] = {people[0].id, 0};  // a zero deadline never comes
  plugin.host.clearCalls();
  runFor(400);
  auto calls = callsOf(kWeaponInHand);
  // The three entries fell due together, so a single call shows that the fighting and the dead
  // person were passed over.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments,
            (std::vector<std::uint64_t>{people[0].id.first, people[0].id.second, 0xA2719263ull, 1, 0, 0, 0, 0}));
  EXPECT_EQ(people[0].weapon, 0u);
  EXPECT_FALSE(people[0].armed);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(steps.holsters[i].at, 0u) << i;
  // A zero deadline marks a slot as not in use rather than as overdue, so this entry is neither
  // run nor cleared and keeps its person.
  EXPECT_EQ(steps.holsters[3].person, people[0].id);
}

TEST_F(DeferredSteps, TheWeaponSettingComesOnceAtItsDeadline) {
  const EntityId ana = world().people[0].id;
  auto& steps = game::deferredWeaponSteps();
  steps.settingPerson = ana;
  steps.setting = 5;
  steps.settingAt = SimHost::now() + 800;
  plugin.host.clearCalls();
  // Runs 700 ms past the deadline, so a setting given again on later frames would show up as a
  // second call.
  runFor(1500);
  auto calls = callsOf(kWeaponSetting);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments, (std::vector<std::uint64_t>{ana.first, ana.second, 5}));
  EXPECT_EQ(world().people[0].weaponSetting, 5);
  EXPECT_EQ(steps.settingAt, 0u);
}

// Every 16th frame before the deadline the person placed gets the presence and settle steps.
TEST_F(DeferredSteps, APlacedPersonIsHeldEverySixteenthFrameUntilTheDeadline) {
  const EntityId ana = world().people[0].id;
  plugin.host.clearCalls();
  game::holdPlacement(ana, SimHost::now() + 3000);
  runFor(3000);
  std::size_t presence = callsOf(kPresence).size();
  std::size_t settles = callsOf(kSettle).size();
  // 188 frames divided by 16 is 11.75, so 11 or 12 holds fit, depending on where in the cycle of
  // sixteen the hold begins.
  EXPECT_GE(presence, 11u) << "188 frames of 16 ms";
  EXPECT_LE(presence, 12u);
  EXPECT_EQ(settles, presence);
  for (const auto& call : callsOf(kPresence))
    EXPECT_EQ(call.arguments, (std::vector<std::uint64_t>{ana.first, ana.second, 1}));
  runFor(1000);
  EXPECT_EQ(callsOf(kPresence).size(), presence) << "the hold stops at its deadline";
}

}  // namespace
}  // namespace corvane::test
