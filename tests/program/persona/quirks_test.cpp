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

// The obsessions others hold are found wherever they sit among many people: with all but one taken by
// people scattered through a crowd, the newcomer gets the one left.
TEST_F(PersonaTest, ANewQuirkAvoidsTheObsessionsTakenAmongManyPeople) {
  constexpr int kCrowd = 300;
  for (int n = 1; n <= kCrowd; ++n) see(test::facts(test::entity(n)));
  see(test::facts(test::entity(kCrowd + 1)));
  const npcs::NPC newcomer = npcs::npcSnapshot(test::entity(kCrowd + 1));
  std::vector<std::string> pool;  // every obsession the newcomer may get, its own first choice first
  std::set<std::string> taken;
  for (std::string next = obsession(buildQuirk(newcomer, {})); taken.insert(next).second;
       next = obsession(buildQuirk(newcomer, taken)))
    pool.push_back(next);
  ASSERT_GT(pool.size(), 2u);
  const std::string left = pool[pool.size() / 2];
  int at = 0;
  for (const std::string& o : pool) {
    if (o == left) continue;
    at += 5;  // every fifth person of the crowd holds one
    npcs::withNPC(test::entity(at), [&](npcs::NPC& r) { r.Quirk = o + "; hums; being ignored"; });
  }
  ASSERT_LE(at, kCrowd);
  EXPECT_EQ(obsession(quirkFor(newcomer)), left);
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
