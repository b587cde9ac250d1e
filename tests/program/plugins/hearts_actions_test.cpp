// The romance actions: which of the fourteen a person is offered, the moves between statuses with
// their notices, affairs confessed, exposed and forgiven, and the prompt lines a person gets.
#include "tests/program/plugins/hearts_fixture.h"

namespace corvane::plugins::test {
namespace {

using namespace std::chrono_literals;

using Names = std::set<std::string>;

// Both helpers take the small number a test passed to world() and meet() and turn it into the
// person's id with entity(), so they work on the state the test has just set up.
class HeartsActions : public HeartsTest {
 protected:
  // Asks every action's own eligible() about one person, using the snapshot and record as they
  // stand at the call, so any change must be made before it. A number missing from the world
  // leaves ped at its defaults instead of failing. The result is a set, so the order of the
  // actions plays no part.
  static Names offered(int n) {
    SnapshotPtr w = currentWorld();
    Ped ped;
    for (const Ped& p : w->Peds)
      if (p.ID == entity(n)) ped = p;
    const npcs::NPC npc = npcs::npcSnapshot(entity(n));
    Names out;
    for (const auto& a : hrtActions())
      if (a.eligible(ped, npc, *w)) out.insert(a.Name);
    return out;
  }
  // Runs the action without asking eligible(), so a test that cares whether it is offered checks
  // offered() itself. An empty result is what counts as success. A misspelt name matches nothing
  // and passes silently here; only the checks on the couple afterwards would show it.
  static void run(const std::string& action, int n) {
    for (const auto& a : hrtActions())
      if (a.Name == action) {
        EXPECT_EQ(a.run(currentWorld(), npcs::npcSnapshot(entity(n)), {}), "");
      }
  }
};

TEST_F(HeartsActions, EachPersonIsOfferedTheActionsThatFitTheirStatusAgeAndDistance) {
  // The defaults describe a 30-year-old civilian 5 m away with romance on, so a row names only
  // what differs. A row without expected means that nothing at all may be offered.
  struct Case {
    const char* name;
    const char* status;
    double affection = 55;
    std::int64_t age = 30;
    bool police = false;
    std::vector<std::string> traits = {};
    double distance = 5;
    bool open = false;
    double engagedHours = 0;
    bool romance = true;
    Names expected = {};
  };
  // Several rows come in pairs around a limit: affection 69.9 against 70 decides ProposeToPlayer,
  // and 23 against 25 game hours of engagement decides Marry. Keep both halves of a pair when
  // changing a limit, or one side goes unchecked.
  const std::vector<Case> cases{
      {.name = "a stranger nearby", .status = "", .expected = {"AgreeToHookUp", "AgreeToDate", "AskPlayerOut"}},
      {.name = "16 years old", .status = "", .age = 16},
      {.name = "a police officer", .status = "", .police = true},
      {.name = "30 m away", .status = "", .distance = 30},
      {.name = "romance switched off", .status = "", .romance = false},
      {.name = "hooking up", .status = "hookup", .expected = {"AgreeToDate", "AskPlayerOut", "BreakUp"}},
      {.name = "dating at 69.9",
       .status = "dating",
       .affection = 69.9,
       .expected = {"AcceptProposal", "BreakUp", "OpenRelationship"}},
      {.name = "dating at 70",
       .status = "dating",
       .affection = 70,
       .expected = {"AcceptProposal", "ProposeToPlayer", "BreakUp", "OpenRelationship"}},
      {.name = "dating, jealous",
       .status = "dating",
       .traits = {"Suspicious"},
       .expected = {"AcceptProposal", "BreakUp"}},
      {.name = "engaged 25 game hours",
       .status = "engaged",
       .engagedHours = 25,
       .expected = {"Marry", "CallOffEngagement", "OpenRelationship"}},
      {.name = "engaged 23 game hours",
       .status = "engaged",
       .engagedHours = 23,
       .expected = {"CallOffEngagement", "OpenRelationship"}},
      {.name = "engaged and open",
       .status = "engaged",
       .open = true,
       .expected = {"CallOffEngagement", "CloseRelationship"}},
      {.name = "married, far away", .status = "married", .distance = 30, .expected = {"Divorce", "OpenRelationship"}},
      {.name = "married at 16, romance off",
       .status = "married",
       .age = 16,
       .romance = false,
       .expected = {"Divorce", "OpenRelationship"}},
      {.name = "exes", .status = "ex", .expected = {"AgreeToDate"}},
      {.name = "ex-lovers", .status = "ex_lover", .expected = {"AgreeToHookUp", "AgreeToDate"}},
      {.name = "jilted", .status = "jilted"},
      {.name = "divorced", .status = "divorced"},
  };
  int n = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a person of its own, so traits, age and police status from an earlier row
    // cannot carry over.
    const int me = n++;
    (void)hrtCommand(*pluginByID("hearts"), "reset", {});  // the player's other couples would make this one secret
    // Set on every row, not just where romance is off, because the setting would otherwise stay
    // off for the rows that follow.
    switchPlugin("hearts", true, {{"player_romance", c.romance}});
    world({{me, c.distance}});
    const std::string key = meet(me, "P" + std::to_string(me), c.age);
    npcs::withNPC(entity(me), [&](npcs::NPC& npc) {
      npc.Police = c.police;
      npc.Traits = c.traits;
    });
    // An empty status means no couple is created, so the row's affection, open and engagedHours
    // values have no effect for strangers.
    if (c.status[0] != 0) {
      set(key, "player", c.status);
      change(key, "player", [&](HrtPair& p) {
        p.Affection = c.affection;
        p.Open = c.open;
        // The start is counted back from noon on 5 January: 25 hours gives 11:00 on the 4th, 23
        // hours gives 13:00. With zero, the start that set() left is kept.
        if (c.engagedHours > 0)
          p.SinceGame =
              parseTime("2026-01-05T12:00:00Z")->at() -
              std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::ratio<3600>>(c.engagedHours));
      });
    }
    // The whole set is compared, so an action offered by mistake fails the row just as a missing
    // one does.
    EXPECT_EQ(offered(me), c.expected);
  }
}

TEST_F(HeartsActions, ActionsMoveTheCoupleAndShowIt) {
  // An empty from is a stranger; affection is the value expected after the action, not a starting
  // one.
  struct Case {
    const char* name;
    const char* from;
    const char* action;
    const char* to;
    double affection;
    std::string card;
  };
  // The names inside the cards follow from row order: the first row is P1, the seventh P7.
  // Inserting or moving a row means renumbering the cards below it.
  const std::vector<Case> cases{
      {"agree to date", "", "AgreeToDate", "dating", 63, "DATING: You're dating P1"},
      {"agree to a hookup", "", "AgreeToHookUp", "hookup", 55, "CASUAL LOVERS (HOOKING UP): You and P2 are hooking up"},
      {"accept a proposal", "dating", "AcceptProposal", "engaged", 63, "ENGAGED: You're engaged to P3"},
      {"break off a hookup", "hookup", "BreakUp", "ex_lover", 25, "IT'S OVER: P4: ex-lovers"},
      {"break off dating", "dating", "BreakUp", "ex", 25, "IT'S OVER: P5: exes (broke up)"},
      {"call it off", "engaged", "CallOffEngagement", "jilted", 25,
       "IT'S OVER: P6: jilted (the engagement was called off)"},
      {"divorce", "married", "Divorce", "divorced", 25, "DIVORCED: P7 wants a $500 settlement."},
  };
  int n = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int me = n++;
    (void)hrtCommand(*pluginByID("hearts"), "reset", {});
    world({{me, 3}});
    const std::string key = meet(me, "P" + std::to_string(me));
    if (c.from[0] != 0) set(key, "player", c.from);
    // Set before the action runs and cleared at the end of the row, so that nothing prepared here
    // reaches the next one.
    random_.below(0);
    run(c.action, me);
    EXPECT_EQ(couple(key, "player")->Status, c.to);
    EXPECT_EQ(couple(key, "player")->Affection, c.affection);
    // Status and affection are read straight after the action, but the card may show up later, so
    // it is waited for. A timeout prints the cards that did appear.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return carded(c.card); })) << ::testing::PrintToString(cards());
    random_.clear();
  }
}

TEST_F(HeartsActions, AnAffairIsConfessedExposedAndForgivenOnlyByThoseItConcerns) {
  world({{1, 10}, {2, 2}, {3, 5}, {4, 40}, {5, 50}, {6, 60}});
  const std::string wife = meet(1, "Wendy"), lover = meet(2, "Lola"), friendOf = meet(3, "Kim");
  const std::string man = meet(4, "Mark"), hisWife = meet(5, "Hana"), other = meet(6, "Olga");
  set(wife, "player", "married");
  set(lover, "player", "hookup");
  // Kim is a third person who knows of the hookup, the state in which the checks below expect
  // ExposeAffair for her.
  change(lover, "player", [&](HrtPair& p) { p.KnownBy.push_back(friendOf); });
  EXPECT_TRUE(offered(2).contains("ConfessAffair"));
  EXPECT_FALSE(offered(1).contains("ConfessAffair"));
  EXPECT_TRUE(offered(3).contains("ExposeAffair"));
  EXPECT_FALSE(offered(2).contains("ExposeAffair")) << "a lover tells by confessing";
  // Only Kim moves, from 5 m to 30 m, so distance alone explains the lost action.
  world({{1, 10}, {2, 2}, {3, 30}, {4, 40}, {5, 50}, {6, 60}});
  EXPECT_FALSE(offered(3).contains("ExposeAffair")) << "needs the player within 25 m";
  switchPlugin("hearts", true, {{"affairs", false}});
  // Kim is back at 5 m before the check, so the missing action can only come from the affairs
  // setting.
  world({{1, 10}, {2, 2}, {3, 5}, {4, 40}, {5, 50}, {6, 60}});
  EXPECT_FALSE(offered(3).contains("ExposeAffair"));
  EXPECT_FALSE(offered(2).contains("ConfessAffair"));
  switchPlugin("hearts", true, {{"affairs", true}});

  run("ExposeAffair", 3);
  EXPECT_FALSE(couple(lover, "player")->Secret);
  EXPECT_EQ(affection(wife), 20);
  EXPECT_EQ(memories(wife).back(), "You found out: Vic has been cheating on Wendy with Lola (exposed by Kim).");
  EXPECT_EQ(offered(1), (Names{"Divorce", "ForgiveAffair", "OpenRelationship"}));
  const std::string forgive =
      "You recently found out your partner cheated on you. Decide: forgive (ForgiveAffair) or end it.";
  auto told = hrtContext(*pluginByID("hearts"), wife);
  EXPECT_NE(std::find(told.begin(), told.end(), forgive), told.end());
  run("ForgiveAffair", 1);
  // Forgiving does not win affection back: it drops from 20 to 15, and the choice is then gone.
  EXPECT_EQ(affection(wife), 15);
  EXPECT_EQ(memories(wife).back(), "You forgave Vic for cheating on you. You haven't forgotten.");
  EXPECT_FALSE(offered(1).contains("ForgiveAffair"));

  // Olga confesses her affair with a married man: his wife is the one hurt, and since it was not the
  // player who cheated on her, she is not asked to forgive the player.
  set(man, hisWife, "married");
  // Mark's marriage has to be set first; it is what makes this hookup a secret one.
  ASSERT_TRUE(set(man, other, "hookup").Secret);
  run("ConfessAffair", 6);
  EXPECT_EQ(memories(hisWife).back(), "You found out: Mark has been cheating on Hana with Olga (confessed).");
  EXPECT_FALSE(offered(5).contains("ForgiveAffair"));
  // Her prompt says what she found out, and names no choice she is not given.
  auto lines = hrtContext(*pluginByID("hearts"), hisWife);
  // The search matches whole lines, so the longer sentence that offers forgiveness would not pass
  // here.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "You recently found out your partner cheated on you."), lines.end());
  for (const auto& line : lines) EXPECT_EQ(line.find("ForgiveAffair"), std::string::npos) << line;
}

TEST_F(HeartsActions, APersonsPromptSaysWhomTheyAreWithAndHowTheyWouldAnswer) {
  world({{1, 3}, {2, 4}, {3, 5}, {4, 6}});
  const std::string ana = meet(1, "Ana"), bo = meet(2, "Bo"), cy = meet(3, "Cy"), dee = meet(4, "Dee");
  set(ana, "player", "dating");
  // HowMet and Together end up in the brackets of the first line, with "you" put before HowMet;
  // affection 80 reads as "happy".
  change(ana, "player", [](HrtPair& p) {
    p.Affection = 80;
    p.HowMet = "met at the gym";
    p.Together = "a few months";
  });
  PluginPtr self = pluginByID("hearts");
  auto lines = hrtContext(*self, entity(1));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Your relationship: dating with Vic (you met at the gym; a few months). How you feel about them: "
                      "happy (affection 80/100).");
  // Only the opening is fixed, which leaves the predicted answer free to vary.
  EXPECT_TRUE(lines[1].starts_with("If Vic proposed you'd ")) << lines[1];

  // A married man's secret hookup: the marriage first, then the affair with its warning.
  set(bo, cy, "married");
  set(bo, dee, "hookup");
  lines = hrtContext(*self, bo);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Your relationship: married with Cy.");
  EXPECT_EQ(lines[1],
            "Your relationship: casual lovers (hooking up) with Dee. It's a SECRET affair: someone you're both "
            "meant to be faithful to doesn't know. Keep it quiet.");
  // A stranger hears nothing of the player's relationships nor of asking out; one who knows the player does.
  lines = hrtContext(*self, cy);
  // The exact comparison also proves that Cy's prompt does not give away Bo's secret hookup with
  // Dee.
  EXPECT_EQ(lines, (std::vector<std::string>{"Your relationship: married with Bo."}));
  know(cy, "player", 1, 0);
  lines = hrtContext(*self, cy);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "Vic is dating with Ana.");
  EXPECT_TRUE(lines[2].starts_with("If Vic asked you out you'd likely say no for now (affection 40, ")) << lines[2];
  // A fed-up partner is close to leaving; with romance off the answering lines go.
  change(ana, "player", [](HrtPair& p) {
    // With Estranged set, the prompt says "estranged" as the feeling and adds the warning about
    // leaving.
    p.Affection = 20;
    p.Estranged = UtcTime(*parseTime("2026-01-05T12:00:00Z"));
  });
  switchPlugin("hearts", true, {{"player_romance", false}});
  lines = hrtContext(*self, ana);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Your relationship: dating with Vic (you met at the gym; a few months). How you "
                                      "feel about them: estranged (affection 20/100). You're fed up and close to "
                                      "leaving them."}));
  // An unknown key gives an empty list, not an error.
  EXPECT_TRUE(hrtContext(*self, "nobody-known").empty());
}

}  // namespace
}  // namespace corvane::plugins::test
