// The player's activities through the real reader and comparison on the test clock (eating and drinking
// read from the health, clothes, cars, buildings, labelled game scripts), and the combat shouts of the
// installed task against the model test server, on the injected clock and a seeded random source.
#include <atomic>
#include <set>
#include <thread>

#include "program/base/random.h"
#include "program/base/startup.h"
#include "program/link/game_state.h"
#include "program/senses/activities.h"
#include "tests/program/config/test_models.h"
#include "tests/program/senses/fight_fixture.h"
#include "tools/model-server/model_server.h"

namespace corvane::senses::test {
namespace {

using namespace std::chrono_literals;

// Both helpers read and use up the event log, so a test that also wants other kinds of events
// calls events() itself, as the script test does.
class Activities : public FightTest {
 protected:
  // No spots of the runtime data near the player: the places are the test's own.
  std::filesystem::path runtimeFolder() const override { return kFixtures / "runtime-plain"; }
  // The texts of the player_activity events since the last call, each with its detail when it has one.
  std::vector<std::string> activities() {
    std::vector<std::string> out;
    for (const auto& e : events()) {
      if (e.Kind != "player_activity") continue;
      std::string detail = (*e.Data).value("detail", "");
      out.push_back(detail.empty() ? e.Text : e.Text + " | " + detail);
    }
    return out;
  }
  // The player's health over snapshots 0.5 s apart, the rest of the player as in me.
  std::vector<std::string> healthOver(const std::vector<int>& values, Me me = {}) {
    std::vector<std::string> seen;
    // me is a copy, so the caller's values stay as they were. Six equal values cover 3 s, longer
    // than the 2.5 s a meal takes to be reported.
    for (int hp : values) {
      me.hp = hp;
      step({}, 500ms, me);
      for (auto& a : activities()) seen.push_back(std::move(a));
    }
    return seen;
  }
};

TEST_F(Activities, EatingIsHealthRisingBy15OrMoreAndThenSettling) {
  std::vector<std::string> seen;
  int snapshotsAfterTheLastRise = 0;
  // Six rises of 5 make the +30. Events are not read here, so one sent too early would turn up at
  // the first look below and spoil the count of 5.
  for (int hp : {100, 100, 105, 110, 115, 120, 125, 130}) step({}, 500ms, {.hp = hp});
  // i = 4 is exactly 2 s after the last rise and still silent, i = 5 is 2.5 s. The bound of 8 ends
  // the loop when no event comes.
  for (int i = 1; i <= 8 && seen.empty(); ++i) {
    step({}, 500ms, {.hp = 130});
    seen = activities();
    snapshotsAfterTheLastRise = i;
  }
  EXPECT_EQ(seen, std::vector<std::string>{"Vic ate or drank something (+30 health) | +30 health"});
  EXPECT_EQ(snapshotsAfterTheLastRise, 5) << "2.5 s after the last rise: the first look past 2 s";
  // Counting starts again from the settled 130, so 140 and 150 make 20, not 50 from the first 100.
  EXPECT_EQ(healthOver({140, 150, 150, 150, 150, 150, 150, 150, 150}),
            std::vector<std::string>{"Vic ate or drank something (+20 health) | +20 health"})
      << "a second snack 4 s after the first";
  EXPECT_TRUE(healthOver({150, 150, 150, 150, 150, 150}).empty()) << "once";
  // The drop from 150 is no meal. From 100 the rises of 4, 4, 4 and 2 reach 114, one short of the
  // 15 needed.
  EXPECT_TRUE(healthOver({100, 104, 108, 112, 114, 114, 114, 114, 114, 114, 114}).empty()) << "14 is not enough";
  EXPECT_TRUE(healthOver({100, 110, 120, 130, 130, 130, 130, 130, 130, 130}, {.combat = true}).empty()) << "in combat";
}

TEST_F(Activities, ARiseWithAChangedMaximumIsNoMeal) {
  step({}, 500ms, {.hp = 100, .maxhp = 200});
  step({}, 500ms, {.hp = 150, .maxhp = 300});
  EXPECT_TRUE(healthOver({150, 150, 150, 150, 150, 150}).empty());
}

TEST_F(Activities, AMealInABuildingNamesIt) {
  usePlaces("1|5|0|0|Vice City|Downtown|Food & Drink||Taco Stop|Downtown\n");
  // Interior 77 is not in the place list, so the name comes from the listed shop nearby. 140 is
  // the third of eight values and the last is the fifth after it, just late enough for the event.
  EXPECT_EQ(healthOver({100, 100, 140, 140, 140, 140, 140, 140}, {.interior = 77}),
            std::vector<std::string>{"Vic ate or drank something at Taco Stop (+40 health) | +40 health"});
}

TEST_F(Activities, ClothesCarsAndBuildings) {
  usePlaces("1|5|0|0|Vice City|Downtown|Food & Drink||Taco Stop|Downtown\n"
            "2|900|0|0|Vice City|Downtown|Parks||Bay Park|Downtown\n");
  auto after = [&](Me me) {
    step({}, 1s, me);
    return activities();
  };
  EXPECT_TRUE(after({.outfit = 11}).empty()) << "the first outfit";
  EXPECT_TRUE(after({.outfit = 11}).empty());
  EXPECT_TRUE(after({.combat = true, .outfit = 12}).empty()) << "in combat";
  EXPECT_EQ(after({.outfit = 13}), std::vector<std::string>{"Vic changed clothes"});
  // 0 must not replace the remembered 13, or the next line would see a change from 0 to 13.
  EXPECT_TRUE(after({.outfit = 0}).empty()) << "no outfit reported";
  EXPECT_TRUE(after({.outfit = 13}).empty());

  EXPECT_TRUE(after({.veh = true, .vehmodel = 501}).empty()) << "the first vehicle";
  // Getting out makes the next check a fresh entry; model 501 has to be remembered across the time
  // on foot.
  EXPECT_TRUE(after({}).empty());
  EXPECT_TRUE(after({.veh = true, .vehmodel = 501}).empty()) << "the same model";
  EXPECT_TRUE(after({}).empty());
  EXPECT_EQ(after({.veh = true, .vehmodel = 777}), std::vector<std::string>{"Vic got into a different vehicle"});
  EXPECT_TRUE(after({}).empty());

  EXPECT_EQ(after({.interior = 5}), std::vector<std::string>{"Vic walked into Taco Stop"});
  EXPECT_TRUE(after({.interior = 5}).empty());
  EXPECT_TRUE(after({}).empty());
  // Bay Park is listed at 900, where the player now stands, but a park does not count as a
  // building to walk into.
  EXPECT_TRUE(after({.interior = 6, .x = 900}).empty()) << "no building within 30 m";
}

TEST_F(Activities, LabelledGameScriptsAreActivities) {
  updateConfig([](Config& c) {
    // The keys are script numbers as eight hex digits: 0000ABCD is 43981 and 0000ABCE is 43982 in
    // the report below.
    c.ScriptLabels["0000ABCD"] = "  Activity:  shooting pool ";
    c.ScriptLabels["0000ABCE"] = "Bank robbery";
  });
  step({});
  handleGameLine(R"({"t":"scripts","h":[1]})");  // the first report is the baseline
  handleGameLine(R"({"t":"scripts","h":[1,43981,43982]})");
  ASSERT_TRUE(backgroundIdle());
  std::vector<std::string> kinds;
  for (const auto& e : events()) {
    if (e.Type == "player_activity") {
      EXPECT_EQ(e.Text, "Vic shooting pool");
    }
    kinds.push_back(e.Type);
  }
  // The text check in the loop also passes when no such event came, so these counts are what prove
  // one of each.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "player_activity"), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "random_event"), 1) << "the other label";
  EXPECT_FALSE(scriptActivity("activity"));
  updateConfig([](Config& c) { c.PlayerActivities = false; });
  // True tells that the label was an activity, in capitals too, not that an event was sent; the
  // empty list below shows none was.
  EXPECT_TRUE(scriptActivity("ACTIVITY: fishing")) << "handled, though the event is off";
  ASSERT_TRUE(backgroundIdle());
  EXPECT_TRUE(activities().empty());
}

// The installed shout task against the model test server.
class Shouts : public Activities {
 protected:
  void SetUp() override {
    Activities::SetUp();
    // The program draws from this member through a pointer, so TearDown takes it back before the
    // fixture goes. The fixed seed makes the draws repeat.
    setRandom(&random);
    updateConfig([&](Config& c) {
      c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
      Role r = corvane::test::modelRole("local", "chat-model");
      c.Roles = {{"default", r}, {"combat", r}};
      c.QuickBios = false;
      // A setting of 2 still gives shouts 4 s apart in the first test, while 10 in the last test
      // gives 10 s.
      c.CombatChatterS = 2;
    });
    server.addRule({{"reply", "[QUIET]"}});
    hold.emplace();
    handleGameLine(R"({"t":"hello","v":"2.1.26","pid":0,"game":1,"hook":1})");
    auto entries = startupSteps().tasks.named("runCombatChatter");
    EXPECT_EQ(entries.size(), 1u);
    // The wrapper stores its thread's id before the task body starts, so that tick can wait for
    // this very sleeper. id is a local captured by reference, so SetUp waits for the store before
    // it returns.
    std::atomic<std::thread::id> id{};
    program_->startTask("runCombatChatter", [&id, run = entries[0].run](std::stop_token stop) {
      id = std::this_thread::get_id();
      run(stop);
    });
    ASSERT_TRUE(corvane::test::waitUntil([&] { return id.load() != std::thread::id(); }));
    task = id.load();
  }
  void TearDown() override {
    hold.reset();
    Activities::TearDown();
    setRandom(nullptr);
  }
  // One tick of the task with these people around: the shout instructions sent to the model (where the
  // player's name reads "the stranger", as it does for people who never learned it).
  std::vector<std::string> tick(const std::vector<Body>& people, const Me& me) {
    // The task must be asleep before the clock moves, or the advance could pass before it starts
    // waiting and the tick would be lost.
    EXPECT_TRUE(corvane::test::waitUntil([&] { return testClock().parked(task); }));
    const std::size_t before = server.requests().size();
    step(people, 0s, me);
    testClock().advance(2s);  // the task wakes and looks at this snapshot
    // Parked again means the look is over, and idle background work means its requests are done,
    // so those from index before on belong to this tick.
    EXPECT_TRUE(corvane::test::waitUntil([&] { return testClock().parked(task); }));
    EXPECT_TRUE(backgroundIdle());
    std::vector<std::string> out;
    auto requests = server.requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
      const std::string& body = requests[i].body;
      // The instruction stands between an asterisk and this marker. With the asterisk at 100 and
      // the marker at 150, 47 characters from 101 are taken, leaving out the two just before the
      // marker.
      auto at = body.find("One quick shout");
      if (at == std::string::npos) continue;
      auto start = body.rfind('*', at);
      out.push_back(body.substr(start + 1, at - start - 3));
    }
    return out;
  }
  tools::ModelServer server;
  std::optional<DashboardHold> hold;
  SeededRandom random{11};
  std::thread::id task;
};

TEST_F(Shouts, AtMostTwoShoutsEveryFourSecondsWithTheFollowersFirst) {
  std::vector<Body> people = {{.id = entity(1), .x = 3, .follower = true},
                              {.id = entity(2), .x = -3, .follower = true},
                              {.id = entity(3), .x = 10, .combat = true, .tgt = "player", .rel = 5},
                              {.id = entity(4), .x = 12, .shoot = true, .tgt = entity(1)},
                              {.id = entity(5), .x = 15, .combat = true},
                              {.id = entity(6), .x = 40, .combat = true}};  // too far to count
  int shoutingTicks = 0, strangerTicks = 0;
  for (int t = 0; t < 60; ++t) {
    auto shouts = tick(people, {.combat = true});
    // t = 0 shouts at 2 s, t = 1 looks at 4 s and is too early, t = 2 shouts again at 6 s.
    if (t % 2 == 1) {
      EXPECT_TRUE(shouts.empty()) << "2 s after the last shout";
      continue;
    }
    ++shoutingTicks;
    EXPECT_EQ(shouts.size(), 2u);
    bool stranger = false;
    // Two fighters shouting in one tick still count once. Thirty shouting ticks at one in three
    // give about 10; the bounds below allow 4 to 16.
    for (const auto& s : shouts) stranger |= !s.starts_with("You're fighting alongside the stranger");
    strangerTicks += stranger;
  }
  EXPECT_EQ(shoutingTicks, 30);
  EXPECT_GT(strangerTicks, 3) << "the fighters join in about one tick in three";
  EXPECT_LT(strangerTicks, 17);
}

TEST_F(Shouts, WithoutFollowersTheFightersShoutAndTheirWordsFitTheirSide) {
  std::vector<Body> people = {{.id = entity(1), .x = 3, .combat = true, .rel = 5},
                              {.id = entity(2), .x = 5, .shoot = true, .rel = 1},
                              {.id = entity(3), .x = 60, .combat = true}};
  // At most two shouts a tick cannot show all three wordings, so they are gathered over 20 ticks.
  std::set<std::string> seen;
  for (int t = 0; t < 20; ++t) {
    auto shouts = tick(people, {.hp = 70, .maxhp = 200});
    EXPECT_LE(shouts.size(), 2u);
    for (const auto& s : shouts) {
      EXPECT_TRUE(s.ends_with("; the stranger is badly hurt")) << s;
      seen.insert(s);
    }
  }
  EXPECT_TRUE(seen.contains("Shooting and fighting all around; shout at this person; the stranger is badly hurt"));
  EXPECT_TRUE(seen.contains("You're fighting the stranger; the stranger is badly hurt"));
  EXPECT_TRUE(seen.contains("You're in a fight next to this person; shout at them (an order, a warning, panic); the "
                            "stranger is badly hurt"));
}

TEST_F(Shouts, TheGapFollowsTheSettingAndNoFightMeansNoShout) {
  updateConfig([](Config& c) { c.CombatChatterS = 10; });
  std::vector<Body> people = {{.id = entity(1), .x = 3, .follower = true}};
  std::vector<int> shoutAt;
  for (int t = 1; t <= 12; ++t)
    if (!tick(people, {.shooting = true}).empty()) shoutAt.push_back(t * 2);
  EXPECT_EQ(shoutAt, (std::vector<int>{2, 12, 22}));
  // Six ticks are 12 s, longer than the 10 s gap, so the silence here cannot come from waiting for
  // the next shout.
  for (int t = 0; t < 6; ++t) EXPECT_TRUE(tick(people, {}).empty()) << "no fight";
  updateConfig([](Config& c) { c.CombatChatter = false; });
  for (int t = 0; t < 6; ++t) EXPECT_TRUE(tick(people, {.shooting = true}).empty()) << "switched off";
}

}  // namespace
}  // namespace corvane::senses::test
