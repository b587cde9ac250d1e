// Resolving people and nicknames through the real store and the snapshot; what the memory area adds
// (relations, the memories of a nickname) is tested with it, in tests/program/memory/for_npcs_test.cpp.
#include <gtest/gtest.h>

#include "program/config/config.h"
#include "program/npcs/resolve.h"
#include "tests/program/npcs/people_fixture.h"

namespace corvane::npcs {
namespace {

class Resolve : public test::PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    updateConfig([](Config& c) { c.PlayerName = "Jason Duval"; });
    snapshot({{.id = test::entity(1)}, {.id = test::entity(2)}, {.id = test::entity(3)}, {.id = test::entity(4)}});
    name(1, "Speaker");
    name(2, "Mariana Cruz");
    name(3, "Maria");
    name(4, "Jo");
    speaker = npcSnapshot(test::entity(1));
  }
  void name(int n, std::string name) {
    withNPC(test::entity(n), [&](NPC& npc) {
      npc.Name = name;
      npc.KeepFirst = true;
    });
  }
  NPC speaker;
};

TEST_F(Resolve, WhoIsMeant) {
  struct Case {
    const char* text;
    std::string key;
  } cases[] = {
      {"you", "player"},
      {"Jason", "player"},
      {"jason duval", "player"},
      {"Ja", "player"},
      {"J", "player"},  // a letter that begins the player's name
      {"a", ""},        // a letter inside names means nobody in particular
      {"o", ""},
      {"maria", test::entity(3)},  // the whole name beats a part of "Mariana Cruz"
      {"mariana", test::entity(2)},
      {"cruz", test::entity(2)},
      {"Mariana with the red hat", test::entity(2)},
      {"jo", test::entity(4)},  // exact beats the beginning of the player's name
      {"speaker", ""},          // never the speaker itself
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(resolvePerson(c.text, speaker).Key, c.key) << c.text;
}

TEST_F(Resolve, NumbersAreAskedAfterTheWorld) {
  observePeople(std::vector<PedFacts>{test::person(test::entity(8))}, timeNow());
  withNPC(test::entity(8), [](NPC& npc) { npc.Name = "Dwayne"; });
  std::string dwayne = npcKeyFor(test::entity(8));
  NPC withNumbers = speaker;
  withNumbers.Numbers = {dwayne};
  EXPECT_EQ(resolvePerson("dwayne", withNumbers).Key, dwayne);
  EXPECT_EQ(resolvePerson("dwayne", speaker).Key, "") << "not a number the speaker has";
}

TEST_F(Resolve, GivingNicknames) {
  std::string thirty(30, 'x');
  struct Case {
    const char* who;
    std::string nickname;
    const char* reason;
    std::string message;
  } cases[] = {
      {"Mariana", "  \"Red\" ", "she wears red.", "Speaker calls Mariana Cruz \"Red\" now"},
      {"you", "Boss", "", "Speaker calls you \"Boss\" now"},
      {"Maria", thirty, "", "Speaker calls Maria \"" + thirty + "\" now"},
      {"Maria", thirty + "y", "", ""},
      {"Maria", "\"''\"", "", ""},
      {"nobody here", "Ghost", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(giveNickname(c.who, c.nickname, c.reason, speaker), c.message) << c.who << c.nickname;
  NPC giver = npcSnapshot(test::entity(1));
  ASSERT_EQ(giver.Nicknames.size(), 3u);
  EXPECT_EQ(giver.Nicknames["player"].Name, "Boss");
  EXPECT_EQ(giver.Nicknames[npcKeyFor(test::entity(2))].Reason, "she wears red.");
  std::string section = nicknamesSection(giver);
  EXPECT_TRUE(section.starts_with(
      "### What you call people (your nicknames for them; use them naturally, not in every line)\n"));
  EXPECT_NE(section.find("- Mariana Cruz: \"Red\" (she wears red.)\n"), std::string::npos) << section;
  EXPECT_NE(section.find("- Jason Duval: \"Boss\"\n"), std::string::npos) << section;
  EXPECT_EQ(nicknamesSection(npcSnapshot(test::entity(4))), "");
}

}  // namespace
}  // namespace corvane::npcs
