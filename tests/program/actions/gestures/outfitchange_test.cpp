// Changing outfits on the installed program: the ChangeOutfit action and changeOutfit, with the spawn
// request answered here as the vehicles area will answer it (a new entity id, or an error), and the ACT
// lines at the plug-in's side of the pipe.
#include <future>

#include <fmt/ranges.h>

#include "program/actions/action_files.h"
#include "program/actions/action_registry.h"
#include "program/actions/gestures/outfitchange.h"
#include "program/actions/vehicles_port.h"
#include "program/base/port.h"
#include "program/memory/memory_store.h"
#include "program/memory/relations.h"
#include "program/npcs/npclines.h"
#include "program/npcs/persistent.h"
#include "tests/program/actions/actions_fixture.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

class OutfitChange : public test::ActionsTest {
 protected:
  // The vehicles' spawn stands in: each spawn is noted and answers the test's entity or its error; only
  // "busy" surely spawned nothing.
  class SpawnStandIn final : public VehiclesPort {
   public:
    explicit SpawnStandIn(OutfitChange& test) : test_(test) {}
    Result<std::string> spawnAt(const std::string& mk, double x, double y, double, double) override {
      std::lock_guard lock(test_.mutex);
      test_.spawns.push_back(fmt::format("{} {} {}", mk, x, y));
      if (!test_.spawnError.empty()) return fail(test_.spawnError);
      return test_.fresh;
    }
    bool spawnSurelyNothing(const std::string& error) override { return error == "busy"; }

   private:
    OutfitChange& test_;
  };

  void SetUp() override {
    ActionsTest::SetUp();
    loadActions();
    portOf<VehiclesPort>().replace(std::make_shared<SpawnStandIn>(*this));
    snapshot({{.id = me, .x = 5, .y = 5}});
    npcs::withNPC(me, [](npcs::NPC& n) {
      n.ModelKey = "0000abcd";
      n.Outfit = "abcdefghijklmnopqrstuvwx";
      n.OutfitDesc = "red dress";
    });
    rosa = npcs::npcSnapshot(me).Name;
    (void)sent();
  }
  // Runs changeOutfit on a task; once it asked for the spawn the game goes on with the people given.
  std::string change(const std::vector<test::Someone>& after) {
    const std::size_t asked = spawnCount();
    auto done = std::async(std::launch::async, [&] { return changeOutfit(npcs::npcSnapshot(me).Key); });
    EXPECT_TRUE(corvane::test::waitUntil([&] {
      // The people stand there before the clock moves on, so the change sees them when it wakes.
      if (spawnCount() > asked) snapshot(after);
      testClock().advance(200ms);
      return done.wait_for(0s) == std::future_status::ready;
    }));
    return done.get();
  }
  std::size_t spawnCount() {
    std::lock_guard lock(mutex);
    return spawns.size();
  }
  std::string me = test::entity(1), fresh = test::entity(2);
  std::string rosa;  // the person's name, which goes with the record
  std::mutex mutex;  // guards spawns and spawnError
  std::vector<std::string> spawns;
  std::string spawnError;
};

TEST_F(OutfitChange, ACompanionKeepsFollowingAsTheNewEntity) {
  snapshot({{.id = me, .x = 5, .y = 5, .follower = true}});
  ASSERT_TRUE(npcs::npcSnapshot(me).Following);
  const std::string key = npcs::npcSnapshot(me).Key;
  // The old person is gone from the game once the new one stands there.
  EXPECT_EQ(change({{.id = fresh, .x = 5, .y = 5, .follower = true}}), "");
  EXPECT_EQ(spawns, std::vector<std::string>{"0000abcd 5 5"});
  auto lines = acts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), act("despawn", me)), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), act("bodyguard", fresh)), lines.end());
  auto changed = eventsOf("outfit_changed", true);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]->Originator, fresh);
  npcs::NPC now = npcs::npcSnapshot(fresh);
  EXPECT_TRUE(now.Outfit.empty() && now.OutfitDesc.empty());
  EXPECT_TRUE(outfitChangeCooling(key));
  EXPECT_TRUE(outfitChangeCooling(fresh));
  testClock().advance(601s);
  EXPECT_FALSE(outfitChangeCooling(fresh));
}

// Who the person is goes with them to the new entity, whether or not they were made persistent: the
// snapshots after the change see only the new entity.
TEST_F(OutfitChange, ThePersonCarriesOverToTheNewEntity) {
  for (const bool persistent : {false, true}) {
    SCOPED_TRACE(persistent ? "persistent" : "passer-by");
    snapshot({{.id = me, .x = 5, .y = 5, .follower = true}});
    if (persistent) {
      ASSERT_TRUE(npcs::persistNPC(me, "a test"));
      ASSERT_TRUE(corvane::test::waitBackgroundQuiet(Program::current(), testClock()));  // its enrichment is done
    }
    npcs::withNPC(me, [](npcs::NPC& n) {
      n.Name = "Rosa Vega";
      n.Bio.emplace().Summary = "Grew up by the docks.";
    });
    npcs::addHistory(me, "Jason", "Nice dress.");
    ASSERT_TRUE(memory::storeMemory(me, "Jason liked my red dress at the pier", 0.5, "", {}, "", {}));
    ASSERT_TRUE(memory::bumpRelation(me, "player", "talked", 3, 2));
    const npcs::NPC before = npcs::npcSnapshot(me);
    const double familiarity = memory::getRelation(me, "player").Familiarity;

    ASSERT_EQ(change({{.id = me, .x = 5, .y = 5}, {.id = fresh, .x = 5, .y = 5, .follower = true}}), "");
    play(1s);
    snapshot({{.id = fresh, .x = 5, .y = 5, .follower = true}});
    play(1s);

    const npcs::NPC now = npcs::npcSnapshot(fresh);
    EXPECT_EQ(now.Name, "Rosa Vega");
    EXPECT_EQ(now.ID, fresh);
    EXPECT_EQ(now.UUID, before.UUID);
    ASSERT_TRUE(now.Bio);
    EXPECT_EQ(now.Bio->Summary, "Grew up by the docks.");
    ASSERT_FALSE(now.History.empty());
    EXPECT_EQ(now.History.front().Text.str(), "Nice dress.");
    ASSERT_FALSE(now.Memories.empty());
    EXPECT_TRUE(now.Memories.back().view().ends_with("You changed into a different outfit."))
        << now.Memories.back().str();
    EXPECT_EQ(now.Persistent, persistent);
    if (persistent) {
      EXPECT_EQ(now.Key, before.Key);
    }
    bool remembered = false;
    for (const auto& m : memory::memoriesOf(fresh)) remembered |= m.Content == "Jason liked my red dress at the pier";
    EXPECT_TRUE(remembered);
    EXPECT_EQ(memory::getRelation(fresh, "player").Familiarity, familiarity);
    // Nothing is left under the old entity that could be taken for the person.
    EXPECT_NE(npcs::npcSnapshot(me).Name, "Rosa Vega");

    // The same person again, as a passer-by, for the next round.
    snapshot({});
    testClock().advance(601s);
    fresh.swap(me);
    (void)sent();
  }
}

TEST_F(OutfitChange, AfterAnUnclearSpawnOnlyOneNewcomerIsTaken) {
  const std::string other = test::entity(3), third = test::entity(4);
  struct Case {
    std::string error;
    std::vector<test::Someone> before, after;
    std::string result;  // "" for taken
  } cases[] = {
      {"timed out", {{.id = me, .x = 5, .y = 5}}, {{.id = other, .x = 6, .y = 6}}, ""},
      // Two who could be the new one: neither is taken.
      {"timed out",
       {{.id = me, .x = 5, .y = 5}},
       {{.id = me, .x = 5, .y = 5}, {.id = other, .x = 6, .y = 6}, {.id = third, .x = 4, .y = 5}},
       "the new look couldn't be spawned (timed out)"},
      // One who stood there before the spawn is not the new one.
      {"timed out",
       {{.id = me, .x = 5, .y = 5}, {.id = other, .x = 6, .y = 6}},
       {{.id = me, .x = 5, .y = 5}, {.id = other, .x = 6, .y = 6}},
       "the new look couldn't be spawned (timed out)"},
      // Too far away.
      {"timed out",
       {{.id = me, .x = 5, .y = 5}},
       {{.id = me, .x = 5, .y = 5}, {.id = other, .x = 8, .y = 5}},
       "the new look couldn't be spawned (timed out)"},
      // An error that surely spawned nothing is not looked into.
      {"busy",
       {{.id = me, .x = 5, .y = 5}},
       {{.id = me, .x = 5, .y = 5}, {.id = other, .x = 6, .y = 6}},
       "the new look couldn't be spawned (busy)"},
  };
  for (const Case& c : cases) {
    snapshot(c.before);
    {
      std::lock_guard lock(mutex);
      spawnError = c.error;
    }
    const std::string key = npcs::npcSnapshot(me).Key;
    EXPECT_EQ(change(c.after), c.result) << c.error;
    auto lines = acts();
    const bool despawned = std::find(lines.begin(), lines.end(), act("despawn", me)) != lines.end();
    EXPECT_EQ(despawned, c.result.empty()) << c.result;
    if (c.result.empty()) {
      snapshot({});
      npcs::linkEntity(npcs::npcSnapshot(other).Key, me);  // the same person again for the next case
    }
    testClock().advance(601s);
    (void)sent();
  }
}

TEST_F(OutfitChange, TheActionRefusesASecondChangeWithinTenMinutes) {
  ActionPtr action = actionByName("ChangeOutfit");
  ASSERT_TRUE(action);
  const npcs::NPC person = npcs::npcSnapshot(me);
  EXPECT_EQ(action->run(currentWorld(), person, {}), person.Name + " changes into a different outfit");
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    testClock().advance(100ms);
    std::lock_guard lock(mutex);
    return !spawns.empty();
  }));
  std::vector<std::string> seen;
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    testClock().advance(200ms);
    snapshot({{.id = fresh, .x = 5, .y = 5}});
    for (auto& line : acts()) seen.push_back(line);
    return std::find(seen.begin(), seen.end(), act("despawn", me)) != seen.end();
  })) << fmt::format("{}", fmt::join(seen, " | "));
  // The change is over once it told everyone; only then is the record the new entity's.
  ASSERT_EQ(eventsOf("outfit_changed", true).size(), 1u);
  (void)feed();
  EXPECT_EQ(action->run(currentWorld(), npcs::npcSnapshot(fresh), {}), "");
  auto items = feed();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].ends_with("|ChangeOutfit: once every 10 minutes (skipped)")) << items[0];
}

TEST_F(OutfitChange, SomeoneNotStandingHereOrOfNoKnownModelIsNotTouched) {
  snapshot({{.id = me, .x = 5, .y = 5, .veh = true}});
  EXPECT_EQ(changeOutfit(npcs::npcSnapshot(me).Key), "they aren't standing here");
  npcs::withNPC(me, [](npcs::NPC& n) { n.ModelKey.clear(); });
  EXPECT_EQ(changeOutfit(npcs::npcSnapshot(me).Key), "their model isn't known");
  EXPECT_TRUE(spawns.empty());
}

}  // namespace
}  // namespace corvane::actions
