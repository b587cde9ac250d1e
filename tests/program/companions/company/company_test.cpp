// The company texts and a line to the whole group, from hand-made snapshots the stand-in sends: the
// look and the naming of a person, the company and crew lines, the group tag, the companion's phone note
// (the game's answers about where people are come from a plain function in the vehicles' point) and
// sayToGroup, seen in the dialogue log and the people's histories.
#include "program/companions/company/company.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "program/base/background.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/companions/vehicles_port.h"
#include "program/config/config.h"
#include "program/dialogue/companions_port.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/dialogue_log.h"
#include "program/memory/relations.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/templates/companions_port.h"
#include "tests/program/companions/companions_fixture.h"
#include "tests/support/wait.h"

namespace corvane::companions::test {
namespace {

class Company : public CompanionsTest {
 protected:
  const std::string a = entity(1), b = entity(2), c = entity(3), d = entity(4), e = entity(5);

  void SetUp() override {
    CompanionsTest::SetUp();
    // Must follow the base set-up, which loads the configuration from the test's folder; values
    // set earlier would be lost to that load.
    updateConfig([](Config& config) {
      config.PlayerName = "Jason";
      config.AIOn = false;  // the turns a group line queues end at once: no model here
    });
  }
  void record(const std::string& id, const std::string& name, const std::string& model = "", bool police = false) {
    npcs::withNPC(id, [&](npcs::NPC& npc) {
      npc.Name = name;
      npc.ModelName = model;
      npc.Police = police;
    });
  }
  std::string historyOf(const std::string& id) {
    std::string out;
    for (const auto& line : npcs::npcSnapshot(id).History) out += line.Text + "\n";
    return out;
  }
};

TEST_F(Company, TheLookComesFromTheModelNameTheSexAndThePoliceMark) {
  show(Scene{.people = {{.id = a, .x = 3}}});
  struct Case {
    std::string model;
    bool male, police;
    std::string look;
  };
  // The third part of the model name gives the age, y for young and m for middle-aged, and a word
  // such as tourist or beach adds a remark. The police mark replaces the age and the uniform but
  // keeps the remark, as in the seventh case. With no model name the sex is all that is left.
  const std::vector<Case> cases = {
      {"a_f_y_tourist_01", false, false, "a young woman, looks like a tourist"},
      {"s_m_m_security_01", true, false, "a middle-aged man in uniform"},
      {"a_f_m_corporate_01", false, false, "a middle-aged woman, dressed for the office"},
      {"a_m_m_vagrant_01", true, false, "a middle-aged man, looks homeless"},
      {"a_f_y_beach_swim_01", false, false, "a young woman, in swimwear"},
      {"s_m_y_cop_01", true, true, "a police officer (man)"},
      {"a_m_y_tourist_01", true, true, "a police officer (man), looks like a tourist"},
      {"", false, false, "a woman"},
  };
  for (const Case& k : cases) {
    record(a, "Dana", k.model, k.police);
    // Built by hand so that each case can choose the sex; the person in the shown snapshot is male
    // throughout. Only the model name and the police mark are read from the record.
    Ped ped;
    ped.ID = a;
    ped.Male = k.male;
    EXPECT_EQ(lookOf(ped), k.look) << k.model;
  }
  record(a, "Dana", "a_m_y_tourist_01");
  EXPECT_EQ(portOf<templates::CompanionsPort>()->lookOf(a), "a young man, looks like a tourist")
      << "the snapshot's sex";
}

TEST_F(Company, AViewerNamesOnlyThePeopleItKnows) {
  show(Scene{.people = {{.id = a, .x = 3}, {.id = b, .x = 5}}});
  record(a, "Dana Reyes", "a_m_y_tourist_01");
  // This one relation is what makes b know a. The viewers below have none, and get the look in
  // place of the name, with its article: "a young man" and not "Dana Reyes (young man".
  memory::bumpRelation(b, a, "met", 1, 0);
  auto& companions = portOf<templates::CompanionsPort>();
  EXPECT_EQ(companions->otherFor(b, a), "Dana Reyes (young man, looks like a tourist)");
  EXPECT_EQ(companions->otherFor("player", a), "a young man, looks like a tourist") << "the player gets the look";
  EXPECT_EQ(companions->otherFor("", a), "a young man, looks like a tourist");
  EXPECT_EQ(companions->otherFor(c, a), "a young man, looks like a tourist") << "a stranger to it";
  // The relation of b to a is still there, but a record named "someone" counts as having no name,
  // so even an acquaintance gets the look.
  record(a, "someone", "a_m_y_tourist_01");
  EXPECT_EQ(companions->otherFor(b, a), "a young man, looks like a tourist") << "no name to give";
}

TEST_F(Company, ACompanionTwoMetresOffAndAStrangerRightNextToThePerson) {
  // Seen from a at 10, b stands 2 m off and c 0.4 m, which the text gives as 1 m. The buddies
  // entry makes b company, and b is named to a without any relation set up here. For c, who is no
  // buddy, the text has the look, although its record holds a name too.
  const Scene scene{.people = {{.id = a, .x = 10}, {.id = b, .x = 12}, {.id = c, .x = 10.4}, {.id = d, .x = 30}},
                    .buddies = {{a, b}}};
  show(scene);
  // An id has 32 characters, so substr(30) takes the last two: entity(2) ends in A2 and its record
  // is named PA2.
  for (const auto& id : {a, b, c, d}) record(id, "P" + id.substr(30), "a_m_y_tourist_01");
  show(scene);
  SnapshotPtr world = currentWorld();
  ASSERT_TRUE(world);
  const std::string text = companionsText(*world, a);
  EXPECT_TRUE(
      text.starts_with("- With you: PA2 (young man, looks like a tourist), 2 m away, out together with you (you "
                       "came here together"))
      << text;
  EXPECT_NE(text.find("\n- Being out with them is no reason to brush off someone new"), std::string::npos) << text;
  EXPECT_NE(text.find("\n- Right next to you (1 m): a young man, looks like a tourist, "), std::string::npos) << text;
  EXPECT_EQ(text.find("30 m"), std::string::npos) << "the one far off is not listed";
  EXPECT_EQ(companionsText(*world, entity(9)), "") << "not in the snapshot";
  EXPECT_EQ(crewText(*world, a), "");
}

TEST_F(Company, TheGroupTagTakesAFourthEntryOnlyWhenTheThirdIsTheViewer) {
  const std::string f = entity(6), g = entity(7);
  // a has four partners. For viewer d the tag reads look, look, you, look: d is the third entry,
  // so a fourth is added. For viewer b, who is the first, it stops after three and e is left out.
  // f has no partner, and g belongs to the player's crew by its follower flag alone.
  const Scene scene{.people = {{.id = a, .x = 0},
                               {.id = b, .x = 1},
                               {.id = c, .x = 2},
                               {.id = d, .x = 3},
                               {.id = e, .x = 4},
                               {.id = f, .x = 40},
                               {.id = g, .x = 50, .follower = true}},
                    .buddies = {{a, b}, {a, c}, {a, d}, {a, e}}};
  show(scene);
  for (const auto& id : {a, b, c, d, e, f, g}) record(id, "P" + id.substr(30));
  SnapshotPtr world = currentWorld();
  ASSERT_TRUE(world);
  // Refers into the snapshot that world holds, so world has to stay alive for as long as ped is
  // used.
  const Ped& ped = *world->ped(a);
  const std::string look = "a man";
  EXPECT_EQ(groupTag(*world, d, ped), "together with " + look + ", " + look + ", you, " + look);
  EXPECT_EQ(groupTag(*world, b, ped), "together with you, " + look + ", " + look);
  EXPECT_EQ(groupTag(*world, b, *world->ped(f)), "") << "nobody with it";
  EXPECT_EQ(groupTag(*world, b, *world->ped(g)), "with Jason (part of their crew)");
}

TEST_F(Company, TheNearbyPeopleTextCarriesTheCompanyLinesTheCrewAndTheGroupTags) {
  const std::string g = entity(7);
  const Scene scene{.people = {{.id = a, .x = 10}, {.id = b, .x = 12}, {.id = g, .x = 16, .follower = true}},
                    .buddies = {{a, b}}};
  show(scene);
  for (const auto& id : {a, b, g}) record(id, "P" + id.substr(30));
  show(scene);
  SnapshotPtr world = currentWorld();
  ASSERT_TRUE(world);
  const std::string text = dialogue::nearbyText(*world, a, 8);
  const std::string company = companionsText(*world, a);
  ASSERT_FALSE(company.empty());
  // The text is put together in a fixed order: the company lines, then the player's line, with the
  // crew added to its end. The player stands at 0 and a at 10, hence 10 m; g at 16 is 6 m from a
  // and appears both in the crew and in a line of its own.
  EXPECT_TRUE(text.starts_with(company + "\n- Jason (the player): 10 m from you" + crewText(*world, a))) << text;
  EXPECT_NE(crewText(*world, a).find("; their crew (came with them, on their side): a man (with them)"),
            std::string::npos)
      << crewText(*world, a);
  EXPECT_NE(text.find("6 m from you, "), std::string::npos) << text;
  EXPECT_NE(text.find(" | with Jason (part of their crew)"), std::string::npos) << "the follower's group tag\n" << text;
  EXPECT_EQ(text.find("2 m from you"), std::string::npos) << "the partner is in the company lines only\n" << text;
}

// The vehicles above stand in: the game's answer on where the companion is.
class GameSays final : public VehiclesPort {
 public:
  // Gives the same answer for whichever entity is asked about. Only X is set, and the player
  // stands at the origin, so x is also the distance the note should name.
  GameSays(double x, bool inCar) : x_(x), inCar_(inCar) {}
  EntityFacts entityInfo(const std::string&) override {
    EntityFacts facts;
    facts.Answered = facts.Exists = true;
    facts.X = x_;
    facts.InVehicle = inCar_;
    return facts;
  }

 private:
  double x_;
  bool inCar_;
};

TEST_F(Company, TheCompanionsPhoneNoteSaysWhereItIsFromThePlayer) {
  struct Case {
    double x;
    bool inCar, playerInCar, waiting;
    std::string says;
  };
  // The first case needs both in a car: the companion by the game's answer and the player by the
  // snapshot. Without a car, 10 m still counts as being right there and 40 m does not, unless the
  // companion was told to wait, which is said first. Feet are rounded to fives: 10 m is 32.8 ft
  // and shows as 35, 40 m is 131.2 and shows as 130.
  const std::vector<Case> cases = {
      {3, true, true, false, " You're riding in the same car as Jason, right beside them"},
      {10, false, false, false, " You're right there with Jason (10 m (35 ft) away): texting someone"},
      {40, false, false, true, " Jason told you to wait; you're waiting, 40 m (130 ft) from them."},
      {40, false, false, false, " You're 40 m (130 ft) from Jason right now."},
  };
  show(Scene{.people = {{.id = a, .x = 3, .follower = true}}});
  npcs::setFollowing(a, true);
  record(a, "Dana");
  for (const Case& k : cases) {
    show(Scene{.people = {{.id = a, .x = k.x, .follower = true}}, .playerVeh = k.playerInCar});
    portOf<VehiclesPort>().replace(std::make_shared<GameSays>(k.x, k.inCar));
    // The flags are set on a copy and handed over directly, so the stored record keeps its own and
    // a case that waits doesn't affect the next one.
    npcs::NPC npc = npcs::npcSnapshot(a);
    npc.Following = true;
    npc.Guard = false;
    npc.Waiting = k.waiting;
    const std::string note = companionPhoneNote(npc);
    EXPECT_TRUE(note.starts_with("\n\nYou are Jason's companion right now (following them).")) << note;
    EXPECT_NE(note.find(k.says), std::string::npos) << k.x << "\n" << note;
    EXPECT_NE(note.find(" You're Jason's only companion right now."), std::string::npos) << note;
    EXPECT_TRUE(note.ends_with("Don't text as if you hadn't seen them in ages.")) << note;
  }
  // With no vehicles behind the point there is no position to report. The note then falls back to
  // a wording without a distance, and the waiting mark alone decides what it says.
  portOf<VehiclesPort>().replace(nullptr);  // the game answers nothing
  npcs::NPC waiting = npcs::npcSnapshot(a);
  waiting.Waiting = true;
  EXPECT_NE(companionPhoneNote(waiting).find(" Jason told you to wait; you're waiting where they left you."),
            std::string::npos)
      << "no answer from the game";
  waiting.Captive = true;
  EXPECT_EQ(companionPhoneNote(waiting), "") << "a captive";
}

TEST_F(Company, ALineToTheGroupIsAnsweredByTheOneItNamesAndHeardByAll) {
  EXPECT_FALSE(portOf<dialogue::CompanionsPort>()->sayToGroup("Anyone hungry?", "typed")) << "nobody following";
  // c stands nearest to the player but has no follower flag. It must neither answer nor hear the
  // line, so "the nearest" among those who may answer is a at 2 m, ahead of b at 6 m.
  const Scene scene{
      .people = {{.id = a, .x = 2, .follower = true}, {.id = b, .x = 6, .follower = true}, {.id = c, .x = 1}}};
  show(scene);
  record(a, "Bo Chen");
  record(b, "Marisol Vega");
  record(c, "Ed Stone");
  struct Case {
    std::string line, answers;
  };
  const std::vector<Case> cases = {
      {"  Marisol, where to next?  ", b},
      {"bo, where to next?", a},  // two letters never pick: the nearest answers
      {"Where to next?", a},
  };
  for (const Case& k : cases) {
    const auto before = dialogue::dialogueLog().size();
    ASSERT_TRUE(portOf<dialogue::CompanionsPort>()->sayToGroup(k.line, "typed")) << k.line;
    auto log = dialogue::dialogueLog();
    // A line to the group is logged once, under the person who answers, however many hear it. The
    // logged text is the trimmed line without the "(to all of you)" that the histories add.
    ASSERT_EQ(log.size(), before + 1) << k.line;
    EXPECT_EQ(log.back().TargetID, k.answers) << k.line;
    EXPECT_EQ(log.back().Context, "group");
    EXPECT_EQ(log.back().Text, std::string(trimSpace(k.line)));
    // The answer's turn waits on the clock between its tries; moving the clock lets it end.
    EXPECT_TRUE(corvane::test::waitUntil([] {
      testClock().advance(1s);
      return backgroundIdle();
    }));
  }
  // Each history is searched for the line the other one answered: b answered the Marisol line and
  // a the last one. Finding them here shows that the companion who doesn't answer hears the line
  // as well.
  EXPECT_NE(historyOf(a).find("Marisol, where to next? (to all of you)"), std::string::npos) << historyOf(a);
  EXPECT_NE(historyOf(b).find("Where to next? (to all of you)"), std::string::npos) << historyOf(b);
  EXPECT_EQ(historyOf(c).find("(to all of you)"), std::string::npos) << "no companion";
}

}  // namespace
}  // namespace corvane::companions::test
