// The drunkenness plug-in in the installed program: its actions as the registry holds them after a hub
// pass, the level's events and package, sobering on the manual clock, the chatter factor through the
// personas' point, the prompt bands, the status and its command.
#include "program/actions/action_registry.h"
#include "program/base/port.h"
#include "program/companions/packages.h"
#include "program/events/bus.h"
#include "program/events/trigger_meta.h"
#include "program/persona/plugins_port.h"
#include "program/plugins/plugin_drunk.h"
#include "tests/program/plugins/plugins_fixture.h"

namespace corvane::plugins::test {
namespace {

using namespace std::chrono_literals;

// Fixture for the tests below. They force a starting level straight into the stored field, act on
// it through a registered action, a tick or the plug-in's command, and then read back the field,
// the events or the package. The plug-in must be switched on before the pass in SetUp, because
// that pass puts the actions in the registry that run() looks them up in.
class Drunk : public PluginsTest {
 protected:
  void SetUp() override {
    PluginsTest::SetUp();
    switchPlugin("drunk", true);
    pluginPass();  // registers the actions
  }
  // Gives -1 when the stored value is not a number, so a missing level can't pass for a real 0.
  static double level(const std::string& id) {
    auto [value, stored] = events::metaGet(id, kDrunkField);
    return value.is_number() ? value.get<double>() : -1;
  }
  // An unknown action fails the expectation and returns "", which is also what an action with
  // nothing to say returns. The NPC snapshot is taken on each call, so levels set just before are
  // in place.
  static std::string run(const std::string& action, const std::string& id, actions::Params params = {}) {
    auto a = actions::actionByName(action);
    EXPECT_TRUE(a) << action;
    if (!a) return "";
    return a->run(currentWorld(), npcs::npcSnapshot(id), params);
  }
  static std::vector<Json> drunkEvents() {
    std::vector<Json> out;
    for (const auto& e : events::allEvents())
      if (e.Type == "npc_drunkness") out.push_back(Json(e.Data));
    return out;
  }
};

TEST_F(Drunk, ADrinkWithoutAnAmountMakesASoberSpeakerTipsyWithAnEvent) {
  const std::string id = person(1, 1);
  // An explicit 0 fixes the starting point, so the "from" state and the sum 0 + 12 don't depend on
  // any level the person already had.
  ASSERT_TRUE(events::metaSet(id, kDrunkField, 0, true));
  const std::string name = npcs::npcName(id);
  EXPECT_EQ(run("IncreaseDrunkness", id), name + " drank: tipsy (12/100)");
  EXPECT_EQ(level(id), 12);
  auto seen = drunkEvents();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["from"], "sober");
  EXPECT_EQ(seen[0]["to"], "tipsy");
  EXPECT_EQ(seen[0]["level"], 12.0);
}

TEST_F(Drunk, AmountsAreCappedAndUnreadableOrNonPositiveOnesUseTheDrinkSetting) {
  struct Case {
    const char* action;
    const char* amount;
    double from, to;
  };
  // One change moves the level by at most 60: 0 + 100 ends at 60, and 80 - 100 ends at 20. " 15
  // shots" is read as 15, while "lots", "-5" and "" fall back to 12, so 30 becomes 18.
  // SetDrunkness limits 150 to 100 and leaves the level at 10 when the text holds no number.
  const Case cases[] = {
      {"IncreaseDrunkness", "100", 0, 60},  {"IncreaseDrunkness", "-5", 0, 12},
      {"IncreaseDrunkness", "lots", 0, 12}, {"IncreaseDrunkness", " 15 shots", 0, 15},
      {"DecreaseDrunkness", "", 30, 18},    {"DecreaseDrunkness", "100", 80, 20},
      {"ClearDrunkness", "", 55, 0},        {"SetDrunkness", "150", 10, 100},
      {"SetDrunkness", "nothing", 10, 10},
  };
  const std::string id = person(1, 2);
  for (const Case& c : cases) {
    ASSERT_TRUE(events::metaSet(id, kDrunkField, c.from, true));
    // The text goes in under both keys so that one table serves actions that read "amount" and
    // SetDrunkness, which takes "level".
    run(c.action, id, {{"amount", c.amount}, {"level", c.amount}});
    EXPECT_EQ(level(id), c.to) << c.action << " " << c.amount;
  }
}

TEST_F(Drunk, APersonWhoHasNotSpokenKeepsTheLevelAndNoNoticeIsShown) {
  const std::string id = person(1, 0);
  EXPECT_EQ(run("IncreaseDrunkness", id), "");
  EXPECT_TRUE(drunkEvents().empty());
  // run() calls the action without asking eligible(), so the refusal is checked here on its own.
  EXPECT_FALSE(actions::actionByName("IncreaseDrunkness")->eligible(Ped{}, npcs::npcSnapshot(id), Snapshot{}));
}

TEST_F(Drunk, SettingTheLevelToZeroGoesFromBuzzedToSober) {
  const std::string id = person(1, 1);
  ASSERT_TRUE(events::metaSet(id, kDrunkField, 30, true));
  EXPECT_EQ(run("SetDrunkness", id, {{"level", "0"}}), npcs::npcName(id) + " is now: sober (0/100)");
  auto seen = drunkEvents();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["from"], "buzzed");
  EXPECT_EQ(seen[0]["to"], "sober");
}

TEST_F(Drunk, ThePackageGoesOnAt45AndOffInThePassThatSobersBelowIt) {
  switchPlugin("drunk", true, Json{{"sober_rate", 10}});
  const std::string id = person(1, 1);
  ASSERT_TRUE(events::metaSet(id, kDrunkField, 40, true));
  // 40 + 10 crosses 45, which puts the package on.
  run("IncreaseDrunkness", id, {{"amount", "10"}});
  EXPECT_EQ(level(id), 50);
  EXPECT_TRUE(companions::hasPackage(id, kDrunkPackage));

  PluginPtr self = pluginByID("drunk");
  // 0 means the package is still on; passes count from 1, and only the first one without it is
  // kept.
  int offAt = 0;
  // A sobering pass every ten seconds for five minutes: 10 points a minute take 1.67 a pass.
  for (int pass = 1; pass <= 30; ++pass) {
    self->Tick(*self);
    if (offAt == 0 && !companions::hasPackage(id, kDrunkPackage)) offAt = pass;
    testClock().advance(10s);
  }
  // Thirty passes of 1.67 would take 50.1 from 50, so the level also has to stop at 0.
  EXPECT_EQ(level(id), 0);
  EXPECT_EQ(offAt, 3);  // 48.33, 46.66, 44.99
}

TEST_F(Drunk, NoSoberingAtRateZero) {
  switchPlugin("drunk", true, Json{{"sober_rate", 0}});
  const std::string id = person(1, 1);
  ASSERT_TRUE(events::metaSet(id, kDrunkField, 50, true));
  PluginPtr self = pluginByID("drunk");
  for (int s = 0; s < 120; ++s) {
    self->Tick(*self);
    testClock().advance(1s);
  }
  EXPECT_EQ(level(id), 50);
}

TEST_F(Drunk, TheChatterFactorReachesThePersonasThroughTheirPort) {
  const std::string id = person(1, 1);
  ASSERT_TRUE(events::metaSet(id, kDrunkField, 50, true));
  const std::string key = npcs::npcSnapshot(id).Key;
  EXPECT_DOUBLE_EQ(portOf<persona::PluginsPort>()->drunkChatter(key), 1.6);
  switchPlugin("drunk", true, Json{{"chatter", false}});
  EXPECT_DOUBLE_EQ(portOf<persona::PluginsPort>()->drunkChatter(key), 1.0);
  // Chatter is turned back on here, so the 1.0 can only come from the plug-in being off.
  switchPlugin("drunk", false, Json{{"chatter", true}});
  EXPECT_DOUBLE_EQ(portOf<persona::PluginsPort>()->drunkChatter(key), 1.0);
}

TEST_F(Drunk, PromptLinesByBandWithSlurOnlyWhereItBelongs) {
  const std::string id = person(1, 1);
  struct Case {
    double level;
    const char* begins;
    bool slurs;
  };
  const Case cases[] = {
      {95, "You're WASTED (drunkness 95/100): barely holding it together.", true},
      {75, "You're very drunk (drunkness 75/100):", true},
      {50, "You're drunk (drunkness 50/100):", true},
      {30, "You're buzzed (drunkness 30/100): chattier, louder and quicker to laugh than usual, a little bolder.",
       false},
      {5, "You've had a drink (drunkness 5/100): a little looser and chattier than usual.", false},
  };
  for (bool slur : {true, false}) {
    switchPlugin("drunk", true, Json{{"slur", slur}});
    for (const Case& c : cases) {
      ASSERT_TRUE(events::metaSet(id, kDrunkField, c.level, true));
      auto lines = pluginContextFor(id);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0].starts_with(c.begins)) << lines[0];
      EXPECT_TRUE(lines[0].ends_with(
          " If you drink more, call IncreaseDrunkness; if you sober up (water, food, coffee, time), DecreaseDrunkness."));
      // Compares both ways: a missing slur instruction fails, and so does a stray one in the two
      // lowest bands or with the setting off.
      EXPECT_EQ(lines[0].find("Slur") != std::string::npos, slur && c.slurs) << lines[0];
    }
  }
  ASSERT_TRUE(events::metaSet(id, kDrunkField, 0, true));
  EXPECT_TRUE(pluginContextFor(id).empty());
}

TEST_F(Drunk, StatusListsTheDrinkersAndSoberAllSobersThemByForce) {
  const std::string a = person(1, 0), b = person(2, 1);
  PluginPtr self = pluginByID("drunk");
  // Has to come before the levels are set: with nobody drinking the status is null, not an empty
  // list.
  EXPECT_TRUE(self->Status(*self).is_null());
  ASSERT_TRUE(events::metaSet(a, kDrunkField, 20.4, true));
  ASSERT_TRUE(events::metaSet(b, kDrunkField, 71, true));
  Json status = self->Status(*self);
  ASSERT_EQ(status["drinking"].size(), 2u);
  // The highest level comes first although that person was created second, and 20.4 is shown as
  // 20.
  EXPECT_EQ(status["drinking"][0]["level"], 71);
  EXPECT_EQ(status["drinking"][0]["state"], "very drunk");
  EXPECT_EQ(status["drinking"][1]["level"], 20);
  EXPECT_EQ(status["drinking"][1]["kept"], false);
  auto answer = post("/api/fw/plugins/drunk/run", R"({"cmd":"sober_all"})");
  EXPECT_EQ(answer.body, "\"2 sobered up\"\n");
  EXPECT_EQ(level(a), 0);
  EXPECT_EQ(level(b), 0);
}

TEST_F(Drunk, TheStartingLevelIsStableAndSoberPeopleStaySober) {
  npcs::NPC npc;
  npc.ID = entity(7);
  const double first = drunkStart(npc);
  EXPECT_EQ(drunkStart(npc), first);
  // A starting level is either exactly 0 or from 8 up to but not including 70, so nobody starts
  // with a trace such as 3.
  EXPECT_TRUE(first == 0 || (first >= 8 && first < 70));
  npc.Occupation = "sober companion";
  int drunk = 0;
  for (int i = 0; i < 300; ++i) {
    npc.ID = entity(1000 + i);
    if (drunkStart(npc) > 0) ++drunk;
  }
  // At 0.01, about 3 of the 300 people start drunk, so a limit of 15 leaves wide room for chance.
  EXPECT_LT(drunk, 15) << "a chance of 0.01";
}

}  // namespace
}  // namespace corvane::plugins::test
