// The romance plug-in's tick on the manual clock with a game clock in the snapshots: the player's
// partner warming through talk, money, gifts and texts up to the day's caps, a date at a beach bar,
// neglect, a partner fed up who leaves and asks a settlement, a secret lover caught, and matchmaking
// started from the dashboard's command.
#include "program/actions/belongings/items.h"
#include "program/dialogue/dialogue_log.h"
#include "program/events/trigger_meta.h"
#include "program/gamedata/data.h"
#include "program/npcs/persistent.h"
#include "program/phone/store.h"
#include "program/plugins/plugin_sever.h"
#include "tests/program/plugins/hearts_fixture.h"

namespace corvane::plugins::test {
namespace {

using namespace std::chrono_literals;

TEST_F(HeartsTest, APartnerWarmsThroughTalkMoneyGiftsAndTextsUpToTheDaysCaps) {
  // Gifts make friends, and friends persistent: she keeps her key here.
  (void)updateConfig([](Config& c) { c.PersistFriends = false; });
  world({{1, 30}}, 5);
  const std::string ana = meet(1, "Ana");
  set(ana, "player", "dating");
  dialogue::addDialogue("player", entity(1), "Before we met.", "test");  // counted by the first run
  tick();
  EXPECT_EQ(affection(ana), 56.5);
  {
    const npcs::NPC record = npcs::npcSnapshot(ana);
    HeartsLock held;
    EXPECT_EQ(held.state().Seen.at(ana), record.Bucked) << "the first sighting only sets the marks";
    EXPECT_EQ(held.state().Items.at(ana), static_cast<std::int64_t>(record.Items.size()));
  }
  struct Step {
    const char* what;
    int lines = 0;
    std::int64_t money = 0;
    int gifts = 0;  // handed over by the player
    int texts = 0;
    double gain;
    bool gun = false;  // the weapon plug-in puts the gun the person carries among their items
  };
  // Day 5 so far: 1.5 from talk. Then talk twice (counted once, not again by the next run), $120, two
  // gifts as one, three texts as one.
  const std::vector<Step> day5{
      {.what = "two lines", .lines = 2, .gain = 3},   {.what = "nothing new", .gain = 0},
      {.what = "$120", .money = 120, .gain = 2.4},    {.what = "two gifts", .gifts = 2, .gain = 4},
      {.what = "three texts", .texts = 3, .gain = 1}, {.what = "a gun they carry, no gift", .gain = 0, .gun = true}};
  // Day 6: talk stops at 12, a gift still fits under 20, money stops at 22, a last gift at 20 gives nothing.
  const std::vector<Step> day6{{.what = "ten lines", .lines = 10, .gain = 12},
                               {.what = "a gift", .gifts = 1, .gain = 4},
                               {.what = "$1,000", .money = 1000, .gain = 6},
                               {.what = "another gift", .gifts = 1, .gain = 0}};
  auto run = [&](const std::vector<Step>& steps) {
    for (const auto& s : steps) {
      SCOPED_TRACE(s.what);
      for (int i = 0; i < s.lines; ++i) dialogue::addDialogue("player", entity(1), "Line " + std::to_string(i), "test");
      npcs::withNPC(entity(1), [&](npcs::NPC& npc) { npc.Bucked += s.money; });
      for (int i = 0; i < s.gifts; ++i) EXPECT_FALSE(actions::transferItem("player", entity(1), "a rose").empty());
      if (s.gun) {
        const std::size_t items = npcs::npcSnapshot(ana).Items.size();
        switchPlugin("weapon", true);
        ASSERT_TRUE(events::metaSet(entity(1), "weapon.carried", "a pistol", true));
        (void)pluginContextFor(entity(1));  // a prompt for the person is built
        ASSERT_GT(npcs::npcSnapshot(ana).Items.size(), items);
      }
      for (int i = 0; i < s.texts; ++i) {
        testClock().advance(200s);
        phone::PhoneMsg text;
        text.From = "player";
        text.Text = "Thinking of you " + std::to_string(i);
        text.Time = timeNow();
        phone::appendMsg(ana, text);
      }
      const double before = affection(ana);
      tick();
      EXPECT_NEAR(affection(ana) - before, s.gain, 1e-9);
    }
  };
  run(day5);
  world({{1, 30}}, 6);
  run(day6);
  EXPECT_EQ(couple(ana, "player")->DayGain, 22);
}

TEST_F(HeartsTest, TenMinutesTogetherAtABeachBarMakeOneDateADay) {
  const auto places = folder_.path() / "places.txt";
  std::ofstream(places) << "# id|x|y|z|region|district|category|flags|name|area\n"
                           "1|5000|5000|0|Vice City|Ocean Beach|Food & Drink||Sunset Beach Bar|\n";
  ASSERT_TRUE(loadPlaces(places));
  world({{1, 5002, 5000}}, 5, 20, 0, 5030, 5000);
  const std::string ana = meet(1, "Ana");
  set(ana, "player", "dating");
  tick();  // 30 m from the bar and from her: no date time
  // Seen at every run, as the game's snapshots show her.
  auto runs = [&](int n, int day) {
    for (int run = 0; run < n; ++run) {
      world({{1, 5002, 5000}}, day, 20, 0, 5000, 5000);
      tick();
    }
  };
  runs(199, 5);
  EXPECT_EQ(affection(ana), 55);
  EXPECT_EQ(heartsStore().state.Dates.at(ana), 597);
  runs(1, 5);
  EXPECT_EQ(affection(ana), 65);
  EXPECT_EQ(memories(ana).back(), "You went out with Vic at Sunset Beach Bar. It was a date.");
  EXPECT_EQ(heartsStore().state.Log.back().substr(7), "A date with Ana at Sunset Beach Bar");
  runs(250, 5);
  EXPECT_EQ(affection(ana), 65) << "one date a game day";
  runs(200, 6);
  EXPECT_EQ(affection(ana), 75);
}

TEST_F(HeartsTest, NeglectCoolsAMarriedPartnerSlowerThanADatingOne) {
  world({{1, 40}, {2, 60}}, 5);
  const std::string wife = meet(1, "Wendy"), ana = meet(2, "Ana");
  set(wife, "player", "married");
  set(ana, "player", "dating");
  tick();
  testClock().advance(9h);
  world({{1, 40}, {2, 60}}, 5, 21);
  tick();
  EXPECT_NEAR(affection(wife), 55 - 2.0 * 3 / 3600, 1e-9);
  EXPECT_NEAR(affection(ana), 55 - 3.0 * 3 / 3600, 1e-9);
  switchPlugin("hearts", true, {{"decay", false}});
  tick();
  EXPECT_NEAR(affection(wife), 55 - 2.0 * 3 / 3600, 1e-9);
}

TEST_F(HeartsTest, AFedUpSpouseLeavesAfterTheUltimatumAndAsksASettlement) {
  switchPlugin("hearts", true, {{"banter", false}});  // no scene draws: the settlement takes the scripted one
  world({{1, 40}}, 5, 12, 0);
  const std::string wife = meet(1, "Wendy");
  set(wife, "player", "married");
  change(wife, "player", [](HrtPair& p) { p.Affection = 20; });
  std::vector<std::pair<std::string, std::int64_t>> asked;
  auto listening = heartsPoints().settlementAsked.connect(
      [&](const npcs::NPC& npc, std::int64_t amount) { asked.emplace_back(npc.Name, amount); });
  tick();
  EXPECT_EQ(couple(wife, "player")->Estranged.at(), parseTime("2026-01-05T12:00:00Z")->at());
  EXPECT_EQ(memories(wife).back(), "You're fed up with Vic. If nothing changes in a few days, you're done.");
  ASSERT_TRUE(corvane::test::waitUntil([] { return carded("TROUBLE AT HOME: Wendy is fed up with you."); }));
  // Exactly three game days later she is still there; a minute more and she is gone.
  world({{1, 40}}, 8, 12, 0);
  tick();
  EXPECT_EQ(couple(wife, "player")->Status, "married");
  random_.below(4);  // the settlement: 500 + 250 x 4
  world({{1, 40}}, 8, 12, 1);
  tick();
  EXPECT_EQ(couple(wife, "player")->Status, "divorced");
  EXPECT_TRUE(couple(wife, "player")->Estranged.isZero());
  ASSERT_TRUE(corvane::test::waitUntil([] { return carded("DIVORCED: Wendy wants a $1,500 settlement."); }));
  EXPECT_TRUE(carded("IT'S OVER: Wendy left you."));
  EXPECT_EQ(couple(wife, "player")->Settle, 1500);
  EXPECT_EQ(memories(wife).back(), "You want $1500 from Vic as your divorce settlement.");
  EXPECT_TRUE(asked.empty()) << "the debts plug-in is not on";
  PluginPtr self = pluginByID("hearts");
  auto lines = hrtContext(*self, wife);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Your past: divorced with Vic."), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "You asked Vic for a $1,500 divorce settlement."), lines.end());
}

TEST_F(HeartsTest, WithTheDebtsPlugInOnTheSettlementIsADebtThePlayerOwes) {
  switchPlugin("sever", true);
  switchPlugin("hearts", true, {{"banter", false}});
  world({{1, 40}}, 5, 12, 0);
  const std::string wife = meet(1, "Wendy");
  set(wife, "player", "married");
  change(wife, "player", [](HrtPair& p) { p.Affection = 20; });
  tick();
  world({{1, 40}}, 8, 12, 1);
  random_.below(2);  // the settlement: 500 + 250 x 2
  tick();
  ASSERT_TRUE(corvane::test::waitUntil([] { return carded("DIVORCED: Wendy wants a $1,000 settlement."); }));
  SeverHold held;
  auto it = held.tables().debts.find(wife + "|player");
  ASSERT_NE(it, held.tables().debts.end());
  EXPECT_EQ(it->second.Amount, 1000);
  EXPECT_EQ(it->second.Why, "divorce settlement");
  EXPECT_EQ(it->second.Name, "Wendy");
}

TEST_F(HeartsTest, TheWifeCatchesThePlayerWithASecretLoverUnlessSheSitsInACar) {
  struct Case {
    const char* name;
    bool wifeInCar;
    bool caught;
  };
  const std::vector<Case> cases{{"on foot 20 m away", false, true}, {"in a car 20 m away", true, false}};
  int n = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = n++, l = n++;
    world({{w, 20, 0, false, false, c.wifeInCar}, {l, 1, 0, true}});
    const std::string wife = meet(w, "Wendy"), lover = meet(l, "Lola");
    set(wife, "player", "married");
    ASSERT_TRUE(set(lover, "player", "hookup").Secret);
    tick();
    const auto hookup = couple(lover, "player");
    EXPECT_EQ(hookup->Secret, !c.caught);
    EXPECT_EQ(affection(wife), c.caught ? 20 : 55);
    EXPECT_EQ(hrtWasCheated(wife), c.caught);
    if (!c.caught) continue;
    const std::string told = "Vic has been cheating on Wendy with Lola (Wendy saw Vic with Lola)";
    EXPECT_EQ(memories(wife).back(), "You found out: " + told + ".");
    ASSERT_TRUE(corvane::test::waitUntil([&] { return carded("BUSTED: " + told); }));
    ASSERT_TRUE(corvane::test::waitUntil([] {
      auto turns = waitingTurns();
      return std::find(turns.begin(), turns.end(),
                       "(You just found out Vic has been cheating on you with Lola. React.)") != turns.end();
    }));
    EXPECT_EQ(hookup->KnownBy.back(), wife);
    PluginPtr self = pluginByID("hearts");
    auto lines = hrtContext(*self, wife);
    EXPECT_EQ(lines.back(),
              "You recently found out your partner cheated on you. Decide: forgive (ForgiveAffair) or end it.");
  }
}

TEST_F(HeartsTest, MatchmakingPairsPeopleWhoKnowEachOtherWhenTheDashboardAsks) {
  world({{1, 20}, {2, 40}});
  meet(1, "Ana", 30);
  meet(2, "Bo", 34);
  ASSERT_TRUE(npcs::persistNPC(entity(1), "test"));
  ASSERT_TRUE(npcs::persistNPC(entity(2), "test"));
  const std::string ana = npcs::npcSnapshot(entity(1)).Key, bo = npcs::npcSnapshot(entity(2)).Key;
  tick();  // strangers: the first run matches nobody
  EXPECT_FALSE(couple(ana, bo));
  know(ana, bo, 5, 40);
  random_.unit(0);  // every draw would match: but the next run is 90 minutes away
  tick();
  EXPECT_FALSE(couple(ana, bo));
  random_.clear();
  auto answer = post("/api/fw/plugins/hearts/run", R"({"cmd":"match_now","args":{}})");
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(Json::parse(answer.body), "matchmaking on the next tick");
  random_.below(0);    // the shuffle
  random_.unit(0.05);  // below (0.2 + 0.3) x 0.2
  random_.below(1);    // dating
  tick();
  const auto made = couple(ana, bo);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->Status, "dating");
  EXPECT_EQ(made->HowMet, "met through you (they both know you)");
  const std::string names = made->AName + " & " + made->BName;
  auto status = get("/api/fw/plugins");
  ASSERT_EQ(status.status, 200);
  Json hearts;
  for (auto& p : Json::parse(status.body))
    if (p["id"] == "hearts") hearts = p;
  ASSERT_TRUE(hearts["status"].is_object()) << status.body;
  EXPECT_EQ(hearts["status"]["couples"][0]["couple"], names);
  EXPECT_EQ(hearts["status"]["couples"][0]["how"], "met through you (they both know you)");
  EXPECT_TRUE(hearts["status"]["your_relationships"].is_null());
  EXPECT_EQ(hearts["status"]["log"].back().get<std::string>().substr(7), names + ": dating (matchmaking)");

  // reset empties the couples and keeps the log; an unknown command is quoted back.
  answer = post("/api/fw/plugins/hearts/run", R"({"cmd":"reset"})");
  EXPECT_EQ(Json::parse(answer.body), "all relationships cleared");
  hearts = nullptr;
  for (auto& p : Json::parse(get("/api/fw/plugins").body))
    if (p["id"] == "hearts") hearts = p;
  EXPECT_TRUE(hearts["status"]["couples"].is_null());
  EXPECT_FALSE(hearts["status"]["log"].is_null());
  answer = post("/api/fw/plugins/hearts/run", R"({"cmd":"dance \"now\""})");
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(Json::parse(answer.body)["error"], "unknown command \"dance \\\"now\\\"\"");
}

}  // namespace
}  // namespace corvane::plugins::test
