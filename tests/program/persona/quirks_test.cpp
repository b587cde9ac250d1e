#include "program/persona/quirks.h"

#include "program/npcs/npcstore.h"
#include "tests/program/persona/persona_fixture.h"

namespace corvane::persona {
namespace {

using test::PersonaTest;

std::string obsession(const std::string& quirk) { return quirk.substr(0, quirk.find(';')); }

TEST_F(PersonaTest, AQuirkIsChosenOnceStoredAndKept) {
  see(test::facts(test::entity(1)));
  npcs::NPC n = npcs::npcSnapshot(test::entity(1));
  std::string quirk = quirkFor(n);
  EXPECT_EQ(std::count(quirk.begin(), quirk.end(), ';'), 2);
  EXPECT_EQ(npcs::npcSnapshot(test::entity(1)).Quirk, quirk);
  npcs::withNPC(test::entity(1), [](npcs::NPC& live) { live.Quirk = "hates boats; mumbles; cold food"; });
  EXPECT_EQ(quirkFor(npcs::npcSnapshot(test::entity(1))), "hates boats; mumbles; cold food");
  EXPECT_EQ(quirkSection(npcs::npcSnapshot(test::entity(1))),
            "### Your particular brand of crazy (everyone here has one; this is yours, let it show now and then, not "
            "every line)\nYou hates boats. You mumbles. You cold food.\n");
  npcs::NPC keyless;
  EXPECT_EQ(quirkFor(keyless), "");
  EXPECT_EQ(quirkSection(keyless), "");
}

TEST(Quirks, ATakenObsessionMovesSevenEntriesOnAndAllTakenSharesTheFirst) {
  npcs::NPC n;
  n.Key = "pelican-fan";
  std::string first = obsession(buildQuirk(n, {}));
  std::string second = obsession(buildQuirk(n, {first}));
  EXPECT_NE(first, second);
  // The probe after a taken entry is 7 further on: taking both leaves a third, and so on.
  std::set<std::string> used{first};
  std::set<std::string> seen{first};
  for (int i = 0; i < 59; ++i) {
    std::string next = obsession(buildQuirk(n, used));
    EXPECT_TRUE(seen.insert(next).second) << i;
    used.insert(next);
  }
  EXPECT_EQ(obsession(buildQuirk(n, used)), first);  // all 60 taken: the one at h mod 60
  npcs::NPC gang = n;
  gang.ModelName = "g_m_y_x_01";
  std::string archetypal = obsession(buildQuirk(gang, {}));
  std::string habitsAndTrigger = buildQuirk(n, {}).substr(first.size());
  EXPECT_EQ(buildQuirk(gang, {}).substr(archetypal.size()), habitsAndTrigger);  // the same seed picks the rest
}

}  // namespace
}  // namespace corvane::persona
