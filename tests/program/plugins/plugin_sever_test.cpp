// Sever in the installed program: its actions as the registry holds them after a hub pass, payments
// and bond upkeep through the tick on the manual clock, the prompt lines, the store file in the save
// chain's folder (its layout, a damaged file, a switch of chain) and the status and commands through
// the dashboard routes.
#include <cstdlib>
#include <fstream>

#include "platform/files.h"
#include "program/actions/action_registry.h"
#include "program/base/background.h"
#include "program/actions/belongings/items.h"
#include "program/npcs/npclines.h"
#include "program/npcs/persistent.h"
#include "program/plugins/plugin_sever.h"
#include "tests/program/plugins/plugins_fixture.h"
#include "tests/program/plugins/standin_fixture.h"

namespace corvane::plugins::test {
namespace {

using namespace std::chrono_literals;
using Fields = nlohmann::ordered_json;  // a person's fields in a snapshot

// Drives the Sever plug-in inside the started program: a test lets people act through the
// registered actions, moves time with its own ticks and clock steps, then reads the outcome from
// the status, the prompt lines, the notes or the store file. The helpers go straight to the
// action, the tick and the status, while one test takes the web routes. Debts and bonds are filed
// under a person's key, so a test that compares keys or names over time first makes the person
// persistent with keep(). Bonds come into being in a tick and reach the file in a later one, once
// a minute has passed on the clock.
class Sever : public PluginsTest {
 protected:
  void SetUp() override {
    PluginsTest::SetUp();
    switchPlugin("sever", true);
    pluginPass();  // registers the actions
  }
  // Runs the action without asking whether it is eligible, so a test can see how the action itself
  // refuses. An unknown action also returns "", the same text as a refusal, which is why it is
  // reported as a failure first.
  static std::string run(const std::string& action, const std::string& id, actions::Params params = {}) {
    auto a = actions::actionByName(action);
    EXPECT_TRUE(a) << action;
    if (!a) return "";
    return a->run(currentWorld(), npcs::npcSnapshot(id), params);
  }
  // A person who is not in the current snapshot counts as not offered. ped points into the
  // snapshot that world holds, so world has to outlive the call to eligible.
  static bool offered(const std::string& action, const std::string& id) {
    auto a = actions::actionByName(action);
    SnapshotPtr world = currentWorld();
    const Ped* ped = nullptr;
    for (const Ped& p : world->Peds)
      if (p.ID == id) ped = &p;
    return a && ped && a->eligible(*ped, npcs::npcSnapshot(id), *world);
  }
  static Json status() { return svStatus(*pluginByID("sever")); }
  // The key is looked up afresh on each call, so the sum is found after the person has been
  // renamed too. "player" is what the player owes the person, "npc" the reverse. A settled debt
  // and one that was never made both give 0.
  static std::int64_t owed(const std::string& id, const char* owes) {
    const std::string debt = npcs::npcSnapshot(id).Key + "|" + owes;
    // Held in a variable because the loop refers into it: looping over status()["debts"] directly
    // could leave the reference pointing into a destroyed temporary.
    const Json all = status();
    for (const Json& d : all["debts"])
      if (d["id"] == debt) return d["amount"].get<std::int64_t>();
    return 0;
  }
  // Makes the person persistent and waits for the enrichment that renames them, so that neither their
  // key nor their name moves later in the test (money makes friends, and friends are kept).
  static void keep(const std::string& id) {
    // An ASSERT in a helper leaves the helper only; the calling test goes on after the recorded
    // failure.
    ASSERT_TRUE(npcs::persistNPC(id, "kept for the test"));
    ASSERT_TRUE(corvane::test::waitUntil([] { return backgroundIdle(); }));
  }
  static void tick() { pluginByID("sever")->Tick(*pluginByID("sever")); }
  // A missing file reads as "", in which no search finds anything. A check that some text is
  // absent therefore means little unless another check has found text in the same file.
  static std::string fileText() { return platform::readWholeFile(svFile()).value_or(""); }
  // What Python's json and datetime make of the store file.
  std::string pythonReads() {
    const auto script = folder_.path() / "read_sever.py", out = folder_.path() / "read_sever.out";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before python3 starts. The script counts times of year 1 as zero, which is how an unset
    // time is written.
    std::ofstream(script)
        << "import json, sys\n"
           "from datetime import datetime\n"
           "data = json.load(open(sys.argv[1]))\n"
           "times = [datetime.fromisoformat(d[k]) for d in data['Debts'].values() for k in ('demanded', 'due', 'since')]\n"
           "times += [datetime.fromisoformat(b['LastSeen']) for b in data['Bonds'].values()]\n"
           "zero = sum(1 for t in times if t.year == 1)\n"
           "why = [d['why'] for d in data['Debts'].values()]\n"
           "open(sys.argv[2], 'w').write('%d times, %d zero, %s' % (len(times), zero, why))\n";
    const std::string command = "python3 '" + script.string() + "' '" + svFile().string() + "' '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return platform::readWholeFile(out).value_or("");
  }
  // The world: the player (wanted and in combat as told) and companions 1..n (with extra fields each).
  static void world(const std::vector<Fields>& extras, int wanted = 0, bool combat = false) {
    SnapshotLine line;
    line.ms(1000)
        .focused()
        .player(SnapPlayer().id(std::string(kPlayerId)).at(0, 0, 0).male().wanted(wanted).combat(combat))
        .people();
    for (std::size_t i = 0; i < extras.size(); ++i) {
      SnapPerson person(entity(int(i) + 1));
      person.human().at(double(i + 1), 0, 0);
      for (const auto& [key, value] : extras[i].items()) person.set(key, value);
      line.person(person);
    }
    handleGameLine(line.line());
    for (std::size_t i = 0; i < extras.size(); ++i) npcs::getNPC(entity(int(i) + 1));
  }
};

TEST_F(Sever, AmountsAndDurationsAreReadAndWrittenAsThePromptNeeds) {
  // Signs, dollar marks, commas and blanks are dropped, so "-300" reads 300. Text with anything
  // else in it, a decimal point included, reads 0, the amount that LendMoneyToPlayer refuses.
  const std::pair<const char*, std::int64_t> amounts[] = {
      {"$1,500", 1500}, {"-300", 300}, {"12.50", 0}, {"500 dollars", 0}, {"", 0}, {" $ 40 ", 40}, {"abc", 0}};
  for (auto [text, want] : amounts) EXPECT_EQ(svAmount(text), want) << text;
  // Spans are rounded to the nearest minute with halves going up: 10m20s gives 10m, 40s gives 1m,
  // 90s gives 2m and 29s gives nothing. The seconds part is therefore 0 in each of these texts.
  const std::pair<Duration, const char*> spans[] = {{10min + 20s, "10m0s"}, {40s, "1m0s"},  {29s, "0s"},  {0s, "0s"},
                                                    {65min, "1h5m0s"},      {2h, "2h0m0s"}, {90s, "2m0s"}};
  for (auto [span, want] : spans) EXPECT_EQ(svDuration(span), want) << want;
}

TEST_F(Sever, DebtActionsAddUpForgiveRepayAndDemandAsTheirRulesSay) {
  const std::string id = person(1, 1);
  EXPECT_EQ(run("LendMoneyToPlayer", id, {{"amount", "$200"}, {"why", "rent"}}),
            "You owe " + npcs::npcName(id) + " $200");
  // Kept from now on: the debt moves to the person's new key with them.
  const std::string before = npcs::npcSnapshot(id).Key;
  keep(id);
  const std::string name = npcs::npcName(id);
  const std::string after = npcs::npcSnapshot(id).Key;
  // If the key had stayed the same, the two searches below could not show that the debt moved.
  ASSERT_NE(before, after);
  // The new key has to stand in both places, as the entry's name in the table and in its "key"
  // field.
  EXPECT_NE(fileText().find("\"" + after + "|player\": {\n   \"key\": \"" + after + "\""), std::string::npos)
      << fileText();
  EXPECT_EQ(fileText().find(before), std::string::npos);
  EXPECT_EQ(run("LendMoneyToPlayer", id, {{"amount", "1,300"}}), "You owe " + name + " $1,500");
  EXPECT_EQ(npcs::npcSnapshot(id).Bucked, -1500) << "the money went to the player";
  const auto memories = npcs::npcSnapshot(id).Memories;
  ASSERT_FALSE(memories.empty());
  // The memory writes sums without the thousands comma, unlike the action's result, and gives both
  // this loan and the new total: 200 + 1300 = 1500.
  EXPECT_NE(memories.back().find("You lent Vic $1300. They owe you $1500."), std::string::npos) << memories.back();
  EXPECT_EQ(run("LendMoneyToPlayer", id, {{"amount", "5001"}}), "") << "above max_loan";
  EXPECT_EQ(run("LendMoneyToPlayer", id, {{"amount", "0"}}), "");
  EXPECT_EQ(owed(id, "player"), 1500);
  // The limit of 5000 holds for a single loan and not for the total: 1500 + 5000 = 6500 is
  // accepted.
  EXPECT_EQ(run("LendMoneyToPlayer", id, {{"amount", "5000"}}), "You owe " + name + " $6,500") << "exactly max_loan";

  // Extortion adds to the debt that is already there, replaces its reason and sets a deadline of
  // 20 minutes. The total runs 6500 + 100 = 6600, and forgiving 600 leaves 6000.
  EXPECT_EQ(run("Extort", id, {{"amount", "100"}}), name + " wants $100");
  EXPECT_EQ(status()["debts"][0]["why"], "protection");
  EXPECT_EQ(status()["debts"][0]["due"], "20m0s");
  EXPECT_EQ(run("ForgiveDebt", id, {{"amount", "600"}}), name + " let $600 of your debt go ($6,000 left)");
  EXPECT_EQ(owed(id, "player"), 6000);

  struct Deadline {
    const char* asked;
    const char* result;
  };
  // A deadline that is empty or out of range falls back to 20 minutes instead of being moved to
  // the nearest limit: 601 gives 20, not 600. A new demand replaces the earlier deadline and
  // leaves the amount alone.
  const Deadline deadlines[] = {{"0", "within 20 minutes"},
                                {"601", "within 20 minutes"},
                                {"600", "within 600 minutes"},
                                {"", "within 20 minutes"},
                                {"5", "within 5 minutes"}};
  for (const Deadline& d : deadlines)
    EXPECT_EQ(run("DemandPayment", id, {{"deadline_min", d.asked}}), name + " wants their $6,000 " + d.result)
        << d.asked;
  EXPECT_EQ(run("ForgiveDebt", id, {{"amount", "6000"}}), name + " let your debt go");
  EXPECT_EQ(owed(id, "player"), 0);
  EXPECT_EQ(run("DemandPayment", id), "") << "nothing owed";
  EXPECT_EQ(run("ForgiveDebt", id), name + " let your debt go") << "chosen anyway";

  // A loan is taken as the model names it, not checked against what the player sent.
  actions::buck(id, 2000);  // Bucked is -6500 after the loans
  actions::buck(id, 4800);
  // -6500 + 2000 + 4800 = 300, less than the 700 borrowed below, so the second loan goes beyond
  // what the player has sent.
  ASSERT_EQ(npcs::npcSnapshot(id).Bucked, 300);
  run("BorrowFromPlayer", id, {{"amount", "200"}});
  EXPECT_EQ(owed(id, "npc"), 200);
  run("BorrowFromPlayer", id, {{"amount", "500"}});
  EXPECT_EQ(owed(id, "npc"), 700) << "more than was sent";
  // Here the empty result does not mean a refusal: the debt is paid. The payment is cut from 1000
  // to the 700 owed, which takes Bucked from 300 to -400.
  EXPECT_EQ(run("RepayPlayer", id, {{"amount", "1000"}}), "");
  EXPECT_EQ(owed(id, "npc"), 0);
  EXPECT_EQ(npcs::npcSnapshot(id).Bucked, -400) << "only what was owed is paid";
}

TEST_F(Sever, EachActionIsOfferedOnlyWhenItsTestPasses) {
  world({Fields{{"follower", true}}, Fields{{"veh", true}}, Fields{{"scen", true}}});
  const std::string friendID = entity(1), driver = entity(2), seated = entity(3);
  npcs::withNPC(friendID, [](npcs::NPC& n) { n.Following = true; });
  // The driver is in a vehicle and is police as well, so a false row for the driver does not tell
  // which of the two rules it out.
  npcs::withNPC(driver, [](npcs::NPC& n) { n.Police = true; });
  struct Case {
    const char* action;
    std::string id;
    bool want;
  };
  auto check = [&](const std::vector<Case>& cases, const char* when) {
    for (const Case& c : cases) EXPECT_EQ(offered(c.action, c.id), c.want) << c.action << " " << c.id << " " << when;
  };
  check({{"LendMoneyToPlayer", friendID, true},
         {"LendMoneyToPlayer", driver, false},
         {"PutOnTab", driver, true},
         {"DemandPayment", friendID, false},
         {"Extort", friendID, false},
         {"Extort", driver, false},
         {"Extort", seated, true},
         {"ForgiveDebt", seated, false},
         {"BorrowFromPlayer", seated, false},
         {"RepayPlayer", seated, false},
         {"StartBrawl", friendID, true},
         {"StartBrawl", driver, false},
         {"SetCombatStyle", driver, true},
         {"Rest", friendID, false}},
        "at the start");
  // Makes a debt in each direction: the tab is owed by the player, the loan by the person. The
  // actions that were not offered at the start for want of a debt can now pass their tests.
  run("PutOnTab", seated, {{"amount", "40"}, {"for", "lunch"}});
  actions::buck(seated, 10);
  run("BorrowFromPlayer", seated, {{"amount", "10"}});
  switchPlugin("sever", true, Json{{"fatigue", true}});
  tick();  // makes the friend's bond
  svContext(*pluginByID("sever"), friendID);
  check({{"DemandPayment", seated, true},
         {"ForgiveDebt", seated, true},
         {"BorrowFromPlayer", seated, true},
         {"RepayPlayer", seated, true},
         {"Rest", friendID, false}},
        "with debts");
  // Fatigue grows with ticks, not with the clock, which stands still here. Each tick adds
  // 100/7200, so 3600 ticks would reach just 50 and 3700 reach about 51.4, past the limit for
  // Rest.
  for (int i = 0; i < 3700; ++i) tick();  // fatigue above 50 after an hour of two
  check({{"Rest", friendID, true}, {"Rest", seated, false}}, "tired");
  // The text "yes" is not taken as a boolean true: with it the two fighting actions are no longer
  // offered.
  switchPlugin("sever", true, Json{{"debts", false}, {"fists", "yes"}});
  check({{"PutOnTab", seated, false},
         {"DemandPayment", seated, false},
         {"StartBrawl", friendID, false},
         {"SetCombatStyle", friendID, false}},
        "switched off");
  // Rest works although its result is empty, as the fall of the fatigue from about 51 to 10 shows.
  EXPECT_EQ(run("Rest", friendID), "");
  EXPECT_EQ(status()["followers"][0]["fatigue"], 10);
}

TEST_F(Sever, PaymentsSettleDebtsAndRaiseACompanionsBond) {
  world({Fields{{"follower", true}}, Fields::object()});
  const std::string buddy = entity(1), lender = entity(2);
  keep(buddy);
  keep(lender);
  npcs::withNPC(buddy, [](npcs::NPC& n) {
    n.Following = true;
    n.LastTalk = timeNow();
  });
  actions::buck(lender, 50);  // before the first tick: never counted
  run("LendMoneyToPlayer", lender, {{"amount", "500"}});
  // The first tick takes Bucked as its starting point, and later ticks count the rises since the
  // tick before. The debt is still 500 here, not 450.
  tick();
  EXPECT_EQ(owed(lender, "player"), 500);
  actions::buck(lender, 300);
  tick();
  const std::string name = npcs::npcName(lender);
  EXPECT_EQ(owed(lender, "player"), 200);
  // The first ten characters, the time stamp before the text, are copied from the note itself, so
  // the check covers the wording and not the time.
  EXPECT_EQ(status()["log"].back(),
            status()["log"].back().get<std::string>().substr(0, 10) + "You paid " + name + " $300 ($200 left)");
  // 600 against the 200 left: the debt ends at 0 and does not go negative.
  actions::buck(lender, 600);
  tick();
  EXPECT_EQ(owed(lender, "player"), 0);
  const auto feed = feedTexts();
  EXPECT_NE(std::find(feed.begin(), feed.end(), "You paid " + name + " off"), feed.end());
  const auto memories = npcs::npcSnapshot(lender).Memories;
  EXPECT_NE(memories.back().find("Vic paid off what they owed you."), std::string::npos) << memories.back();
  run("RepayPlayer", lender);  // money the person sends lowers Bucked: never a payment
  actions::npcBucksPlayer(lender, 100);
  tick();
  EXPECT_EQ(owed(lender, "player"), 0);

  actions::buck(buddy, 1000);
  tick();
  // The lender does not follow the player and has no bond, so the first row is the buddy's.
  const Json bond = status()["followers"][0];
  EXPECT_EQ(bond["rapport"], 15);  // 10 + 1000/200
  EXPECT_EQ(bond["loyalty"], 22);  // 20 + 1000/400, cut toward zero
  EXPECT_EQ(bond["name"], npcs::npcName(buddy));
}

TEST_F(Sever, TheBondsMoveWithWhatHappensToTheCompanionsEachTick) {
  struct Case {
    const char* name;
    Fields ped;  // the companion's fields
    int wanted;
    bool combat, fatigue, talked;
    double rapport, trust, loyalty, fatigueLevel;  // after 101 ticks (whole numbers cut toward zero)
  };
  // A new bond starts at rapport 10, trust 0 and loyalty 20, and the rows show where the ticks
  // take it: shared combat adds 3 trust and 5 loyalty, being hurt costs 20 rapport. The first tick
  // makes the bond, which leaves 100 to move it, hence the 100 * 100 / 7200 of the fatigue row.
  const Case cases[] = {
      {"shared combat", {{"follower", true}, {"combat", true}}, 0, true, false, true, 10, 3, 25, 0},
      {"wanted", {{"guard", true}}, 3, false, false, true, 10, -2, 20, 0},
      {"hurt", {{"follower", true}, {"dmg", true}}, 0, false, false, true, -10, 0, 20, 0},
      {"not talked to", {{"follower", true}}, 0, false, false, false, 9.5, 0, 20, 0},
      {"on the move", {{"follower", true}}, 0, false, true, true, 10, 0, 20, 100.0 * 100 / 7200},
      {"seated", {{"follower", true}, {"scen", true}}, 0, false, false, true, 10, 0, 20, 0},
  };
  for (const Case& c : cases) {
    // All cases use the same companion, so without the reset each would start from the values the
    // last one left.
    post("/api/fw/plugins/sever/run", R"({"cmd":"reset_bonds"})");
    switchPlugin("sever", true, Json{{"fatigue", c.fatigue}});
    world({c.ped}, c.wanted, c.combat);
    // Set after world(), which brings the person in. An empty Time counts as not having talked,
    // and since the clock stands still during the ticks, timeNow() stays recent for all 101.
    npcs::withNPC(entity(1), [&](npcs::NPC& n) { n.LastTalk = c.talked ? timeNow() : Time(); });
    for (int i = 0; i < 101; ++i) tick();
    auto rows = status()["followers"];
    ASSERT_EQ(rows.size(), 1u) << c.name;
    // The status shows whole numbers, so the expected value is cut the same way: 9.5 becomes 9,
    // and a fatigue of 1.39 becomes 1.
    EXPECT_EQ(rows[0]["rapport"], static_cast<std::int64_t>(c.rapport)) << c.name;
    EXPECT_EQ(rows[0]["trust"], static_cast<std::int64_t>(c.trust)) << c.name;
    EXPECT_EQ(rows[0]["loyalty"], static_cast<std::int64_t>(c.loyalty)) << c.name;
    EXPECT_EQ(rows[0]["fatigue"], static_cast<std::int64_t>(c.fatigueLevel)) << c.name;
  }
  // A bond kept up this way reaches the file within a minute of ticks.
  testClock().advance(61s);
  tick();
  EXPECT_NE(fileText().find("\"Fatigue\": 0"), std::string::npos) << fileText();
}

TEST_F(Sever, ThePromptLinesTellDebtsDeadlinesFeelingsAndFatigue) {
  world({Fields{{"follower", true}}});
  const std::string id = entity(1);
  keep(id);
  npcs::withNPC(id, [](npcs::NPC& n) {
    n.Following = true;
    n.LastTalk = timeNow();
  });
  PluginPtr self = pluginByID("sever");
  // There is no debt yet, and no tick has made a bond, so there is nothing to tell.
  EXPECT_TRUE(svContext(*self, id).empty());
  run("LendMoneyToPlayer", id, {{"amount", "1500"}, {"why", "the boat"}});
  EXPECT_EQ(svContext(*self, id),
            std::vector<std::string>{"Vic owes you $1,500 (the boat). They pay by sending VedoVi."});
  // 11 minutes less the 40 seconds that pass next leave 10m20s, told as 10m0s. The further 11
  // minutes put the debt 40 seconds past its deadline.
  run("DemandPayment", id, {{"deadline_min", "11"}});
  testClock().advance(40s);
  ASSERT_EQ(svContext(*self, id).size(), 1u);
  EXPECT_EQ(svContext(*self, id)[0],
            "Vic owes you $1,500 (the boat). You told them to pay up; they've got 10m0s. They pay by sending VedoVi.");
  EXPECT_EQ(status()["debts"][0]["due"], "10m0s");
  testClock().advance(11min);
  EXPECT_EQ(
      svContext(*self, id)[0],
      "Vic owes you $1,500 (the boat). You asked for it and the deadline has passed. They're stalling. You can make "
      "them regret it. They pay by sending VedoVi.");
  EXPECT_EQ(status()["debts"][0]["due"], "overdue");
  switchPlugin("sever", true, Json{{"collectors", false}});
  EXPECT_EQ(svContext(*self, id)[0].find("regret"), std::string::npos);
  // No tick has run so far, so this money is not taken as a payment and the 1500 stay owed. The
  // tick below is the first one and takes Bucked as its starting point, so both debts are still
  // there for the loop.
  actions::buck(id, 1600);  // 100 more than the loan
  run("BorrowFromPlayer", id, {{"amount", "100"}});
  ASSERT_EQ(svContext(*self, id).size(), 2u);
  EXPECT_EQ(svContext(*self, id)[1], "You owe Vic $100 (a loan).") << "the player's debt comes first";

  // Two ticks with more than a minute between them are needed: the loop edits this bond in the
  // file, so it has to have been saved by then.
  tick();  // the bond
  testClock().advance(61s);
  tick();  // and its save
  const std::string key = npcs::npcSnapshot(id).Key;
  struct Feeling {
    double rapport, trust, loyalty;
    const char* line;
    bool quits;
  };
  // The values sit at the edges: rapport 30 is still "fine" and 30.5 is liking, trust -20 is doubt
  // and -21 distrust. Loyalty -40 already brings thoughts of walking, but the warning about
  // quitting comes in the row with -40.1.
  const Feeling feelings[] = {
      {30, -20, -40, "they're fine, you're not sure you trust them, you're thinking about walking", false},
      {30.5, 31, 50, "you like them, you trust them, you'd go to the wall for them", false},
      {-20.5, -21, -40.1, "they're getting on your nerves, you don't trust them, you're thinking about walking", true},
  };
  for (const Feeling& f : feelings) {
    // The bond is written into the store file and read again by the chain's clear and load steps.
    Json doc = Json::parse(fileText());
    doc["Bonds"][key]["Rapport"] = f.rapport;
    doc["Bonds"][key]["Trust"] = f.trust;
    doc["Bonds"][key]["Loyalty"] = f.loyalty;
    doc["Bonds"][key]["Fatigue"] = 61;
    ASSERT_TRUE(platform::writeFileAtomic(svFile(), doc.dump(1)));
    for (const auto& store : chainStores().entriesOf(ChainStore::SeverDebts)) {
      // Clearing before loading makes sure that the lines below come from the edited file and not
      // from tables still in memory. The two debts make the same trip, as the file holds them too.
      store.run.clear();
      store.run.load();
    }
    auto lines = svContext(*self, id);
    // The two debt lines come first, which puts the feelings at index 2.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "How you feel about Vic right now: " + std::string(f.line) + ".");
    EXPECT_EQ(
        std::find(lines.begin(), lines.end(),
                  "You've had enough. If nothing changes, you'll stop following them (StopFollowing).") != lines.end(),
        f.quits)
        << f.line;
    EXPECT_EQ(lines.back() == "You're worn out and want to sit down for a bit.", false) << "fatigue is off";
  }
  // The fatigue of 61 was loaded in the loop while the setting was off; turning it on is enough
  // for the line to appear.
  switchPlugin("sever", true, Json{{"fatigue", true}});
  EXPECT_EQ(svContext(*self, id).back(), "You're worn out and want to sit down for a bit.");
  // The snapshot still calls this person a follower; the flag in the person's record is what
  // decides. The two lines left are the debts.
  npcs::withNPC(id, [](npcs::NPC& n) { n.Following = false; });
  EXPECT_EQ(svContext(*self, id).size(), 2u) << "no bond lines for someone who stopped following";
}

TEST_F(Sever, TheStoreFileKeepsItsLayoutAndFollowsTheSaveChain) {
  world({Fields{{"follower", true}}});
  const std::string id = entity(1);
  run("PutOnTab", id, {{"amount", "40"}, {"for", "<b>fish & chips</b>"}});
  tick();  // the bond, saved a minute after the tab's save
  testClock().advance(61s);
  tick();
  const std::string name = npcs::npcName(id);
  const std::string key = npcs::npcSnapshot(id).Key;
  const std::string text = fileText();
  EXPECT_TRUE(text.starts_with("{\n \"Bonds\": {\n  \"" + key + "\": {\n   \"Rapport\": ")) << text;
  EXPECT_NE(text.find("\"Loyalty\": 20,"), std::string::npos) << "whole numbers as such: " << text;
  EXPECT_NE(text.find("\"Debts\": {\n  \"" + key + "|player\": {\n   \"key\": "), std::string::npos) << text;
  EXPECT_NE(text.find("\"why\": \"\\u003cb\\u003efish \\u0026 chips\\u003c/b\\u003e\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"demanded\": \"0001-01-01T00:00:00Z\",\n   \"due\": \"0001-01-01T00:00:00Z\""),
            std::string::npos);
  // The fields are looked for in the order in which they have to appear, so rising positions prove
  // the layout.
  const std::size_t order[] = {text.find("\"key\""),    text.find("\"name\""), text.find("\"owes\""),
                               text.find("\"amount\""), text.find("\"why\""),  text.find("\"demanded\""),
                               text.find("\"due\""),    text.find("\"since\"")};
  EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order)));
  EXPECT_FALSE(std::filesystem::exists(svFile().string() + ".tmp"));
  // The debt gives three times and the bond's LastSeen the fourth. The two zero ones are demanded
  // and due, since no payment has been asked for.
  EXPECT_EQ(pythonReads(), "4 times, 2 zero, ['<b>fish & chips</b>']");

  // Another chain starts empty and its debts stay in its own folder.
  ASSERT_TRUE(switchChain("second"));
  EXPECT_TRUE(status()["debts"].empty());
  EXPECT_TRUE(status()["followers"].empty());
  // Built by hand and not taken from the world, so the debt in the second chain has a key that
  // cannot occur in the first.
  npcs::NPC stranger;
  stranger.Key = "k-stranger";
  stranger.Name = "Stranger";
  {
    // The inner braces end the hold before the chain is switched, which has to work on the same
    // tables.
    SeverHold held;
    svAdd(held.tables(), "npc", 75, "a loan", stranger);
  }
  ASSERT_TRUE(switchChain("default"));
  Json back = status();
  ASSERT_EQ(back["debts"].size(), 1u);
  EXPECT_EQ(back["debts"][0]["who"], "you owe " + name);
  EXPECT_EQ(back["debts"][0]["why"], "<b>fish & chips</b>");
  EXPECT_EQ(back["followers"].size(), 1u);
  // The path is spelled out because svFile() names the file of the chain in use, by now "default"
  // again.
  const auto second = platform::readWholeFile(programFolder() / "saves" / "second" / "plugin_sever.json");
  ASSERT_TRUE(second);
  EXPECT_NE(second->find("k-stranger|npc"), std::string::npos);
  EXPECT_EQ(second->find(key), std::string::npos);
}

TEST_F(Sever, AnUnreadableStoreIsKeptAsideAndNeverSavedOverWithNothing) {
  // The damaged file has to be in place before the store is first used: the status() call below
  // reads it and moves it aside.
  std::filesystem::create_directories(svFile().parent_path());
  { std::ofstream(svFile()) << "{\"Debts\": {\"x|player\": {\"amount\": \"lots\""; }
  EXPECT_TRUE(status()["debts"].empty());
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(svFile().parent_path()))
    if (entry.path().filename().string().starts_with("plugin_sever.bad-")) aside.push_back(entry.path().string());
  // One copy and no more, holding the same bytes as the damaged file, so its content can still be
  // recovered by hand.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(platform::readWholeFile(aside[0]).value_or(""), "{\"Debts\": {\"x|player\": {\"amount\": \"lots\"");
  const std::string id = person(1, 1);
  run("PutOnTab", id, {{"amount", "5"}, {"for", "gum"}});
  EXPECT_EQ(Json::parse(fileText())["Debts"].size(), 1u);
}

TEST_F(Sever, StatusAndCommandsGoThroughTheDashboardRoutes) {
  const std::string a = person(1, 1);
  keep(a);  // a stable name for the notes below
  run("LendMoneyToPlayer", a, {{"amount", "90"}});
  const std::string b = person(2, 1);
  run("PutOnTab", b, {{"amount", "900"}, {"for", "a car"}});
  auto list = Json::parse(get("/api/fw/plugins").body);
  Json sever;
  for (const Json& p : list)
    if (p["id"] == "sever") sever = p;
  ASSERT_TRUE(sever.is_object());
  EXPECT_EQ(sever["name"], "Sever");
  // Both counts change when a setting or an action is added. The ten actions are those the tests
  // here run by name.
  EXPECT_EQ(sever["settings"].size(), 9u);
  EXPECT_EQ(sever["actions"].size(), 10u);
  ASSERT_EQ(sever["status"]["debts"].size(), 2u);
  EXPECT_EQ(sever["status"]["debts"][0]["amount"], 900) << "largest first";
  EXPECT_EQ(sever["status"]["debts"][0]["since"], "just now");
  // Without a demand the "due" field is left out altogether; once payment has been asked for it
  // holds the time left or "overdue".
  EXPECT_FALSE(sever["status"]["debts"][0].contains("due"));
  EXPECT_EQ(sever["status"]["log"].size(), 2u);

  const std::string id = npcs::npcSnapshot(b).Key + "|player";
  EXPECT_EQ(post("/api/fw/plugins/sever/run", Json{{"cmd", "clear_debt"}, {"args", {{"id", id}}}}.dump()).body,
            "\"cleared\"\n");
  // An id that matches no debt gets the same answer and removes nothing, so one of the two debts
  // is left after both calls.
  EXPECT_EQ(post("/api/fw/plugins/sever/run", R"({"cmd":"clear_debt","args":{"id":"nobody|npc"}})").body,
            "\"cleared\"\n");
  EXPECT_EQ(status()["debts"].size(), 1u);
  EXPECT_EQ(post("/api/fw/plugins/sever/run", R"({"cmd":"reset_bonds"})").body, "\"rapport reset\"\n");
  auto bad = post("/api/fw/plugins/sever/run", R"({"cmd":"pay\"day"})");
  EXPECT_EQ(bad.status, 400);
  // The command's name is escaped twice, once when it is quoted inside the message and again when
  // the message becomes JSON: pay"day turns into \"pay\\\"day\".
  EXPECT_EQ(bad.body, "{\"error\":\"unknown command \\\"pay\\\\\\\"day\\\"\"}\n");
  // Each round adds a note, and the log drops the oldest beyond 30, so of rounds 1 to 35 it keeps
  // 6 to 35. A note gives the amount of its own round, not the total of the tab.
  for (int i = 1; i <= 35; ++i)
    run("PutOnTab", a, {{"amount", std::to_string(i)}, {"for", "round " + std::to_string(i)}});
  const Json log = status()["log"];
  ASSERT_EQ(log.size(), 30u) << "the last 30 notes";
  EXPECT_TRUE(log.front().get<std::string>().ends_with("  " + npcs::npcName(a) + " put $6 on your tab for round 6"))
      << log.front();
  switchPlugin("sever", false);
  // The command itself is valid, so the 409 comes from the plug-in being off, unlike the 400 for
  // an unknown command.
  auto off = post("/api/fw/plugins/sever/run", R"({"cmd":"reset_bonds"})");
  EXPECT_EQ(off.status, 409);
  EXPECT_EQ(off.body, "{\"error\":\"Sever is off\"}\n");
}

}  // namespace
}  // namespace corvane::plugins::test

namespace corvane::plugins::test {
namespace {

// The game commands the actions send, through the game link to the plug-in stand-in.
class SeverInGame : public Sever {
 protected:
  void SetUp() override {
    Sever::SetUp();
    // A fatal failure inside start() would end start() only; the wrapper makes it end this set-up
    // as well.
    ASSERT_NO_FATAL_FAILURE(game_.start(*program_));
  }
  void TearDown() override {
    // The game side was started on the program, so it is stopped before the base class takes the
    // program down.
    game_.stop();
    Sever::TearDown();
  }
  void step(const std::string& line) { game_.step(line); }
  GameStandin game_;
};

TEST_F(SeverInGame, ALoanSendsTheMoneyAndTheFightsAndRestReachTheGame) {
  const std::string id = person(1, 1);
  const std::string player(npcs::kPlayerEntity);
  EXPECT_EQ(run("LendMoneyToPlayer", id, {{"amount", "250"}}), "You owe " + npcs::npcName(id) + " $250");
  // The amount is negative because the money leaves the person, who is named first, and goes to
  // the player.
  step("expect ACT add_money " + id + " " + player + " -250 within 20000");
  EXPECT_EQ(owed(id, "player"), 250);
  EXPECT_EQ(run("RepayPlayer", id, {{"amount", "10"}}), "") << "nothing owed to the player";
  // The target is matched without regard to case or outer blanks, so " VIC " finds the player. A
  // description that fits nobody gives "" further down.
  EXPECT_EQ(run("StartBrawl", id, {{"target", " VIC "}}), npcs::npcName(id) + " squares up to you");
  step("expect ACT brawl " + id + " " + player + " \"\" within 20000");
  run("SetCombatStyle", id, {{"style", "AGGRESSIVE "}});
  step("expect ACT combat_style " + id + " " + player + " aggressive within 20000");
  // A style that is not known is sent as "normal" and not refused, while "AGGRESSIVE " above is
  // trimmed and put in lower case.
  run("SetCombatStyle", id, {{"style", "berserk"}});
  step("expect ACT combat_style " + id + " " + player + " normal within 20000");
  EXPECT_EQ(run("StartBrawl", id, {{"target", "the man in the purple hat"}}), "") << "nobody of that description";
  // Run directly, Rest sends the person to sit even though no tick has given them a bond or any
  // fatigue.
  run("Rest", id);
  step("expect ACT sit " + id + " " + player + " \"\" within 20000");
}

}  // namespace
}  // namespace corvane::plugins::test
