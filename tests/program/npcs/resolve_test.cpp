// Resolving people and nicknames through the real store, the snapshot and the relation points.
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
    resolvePoints().addMemory.replace([this](std::string_view id, const std::string& text) {
      memories.emplace_back(std::string(id), text);
    });
  }
  void TearDown() override {
    resolvePoints().addMemory.replace(nullptr);
    resolvePoints().relationsOf.replace(nullptr);
    resolvePoints().relationOf.replace(nullptr);
    PeopleTest::TearDown();
  }
  void name(int n, std::string name) {
    withNPC(test::entity(n), [&](NPC& npc) {
      npc.Name = name;
      npc.KeepFirst = true;
    });
  }
  NPC speaker;
  std::vector<std::pair<std::string, std::string>> memories;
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

TEST_F(Resolve, NumbersAndRelationsAreAskedAfterTheWorld) {
  observePeople(std::vector<PedFacts>{test::person(test::entity(8))}, timeNow());
  withNPC(test::entity(8), [](NPC& npc) { npc.Name = "Dwayne"; });
  std::string dwayne = npcKeyFor(test::entity(8));
  resolvePoints().relationsOf.replace([](std::string_view, double minimum) {
    EXPECT_EQ(minimum, 0.5);
    return std::vector<RelationView>{{.With = "cv:cv-0042", .WithName = "Boomer Reyes", .Level = "friend", .Familiarity = 5, .Contact = false}};
  });
  NPC withNumbers = speaker;
  withNumbers.Numbers = {dwayne};
  EXPECT_EQ(resolvePerson("dwayne", withNumbers).Key, dwayne);
  EXPECT_EQ(resolvePerson("dwayne", speaker).Key, "") << "not a number the speaker has";
  auto boomer = resolvePerson("Boomer", speaker);
  EXPECT_EQ(boomer.Key, "cv:cv-0042");
  EXPECT_EQ(boomer.Name, "Boomer Reyes");
}

TEST_F(Resolve, GivingNicknames) {
  std::string thirty(30, 'x');
  struct Case {
    const char* who;
    std::string nickname;
    const char* reason;
    std::string message;
    std::vector<std::pair<std::string, std::string>> memories;
  } cases[] = {
      {"Mariana", "  \"Red\" ", "she wears red.", "Speaker calls Mariana Cruz \"Red\" now",
       {{test::entity(1), "You started calling Mariana Cruz \"Red\" because she wears red."},
        {npcKeyFor(test::entity(2)), "Speaker started calling you \"Red\" because she wears red."}}},
      {"you", "Boss", "", "Speaker calls you \"Boss\" now", {{test::entity(1), "You started calling Jason Duval \"Boss\"."}}},
      {"Maria", thirty, "", "Speaker calls Maria \"" + thirty + "\" now",
       {{test::entity(1), "You started calling Maria \"" + thirty + "\"."},
        {npcKeyFor(test::entity(3)), "Speaker started calling you \"" + thirty + "\"."}}},
      {"Maria", thirty + "y", "", "", {}},
      {"Maria", "\"''\"", "", "", {}},
      {"nobody here", "Ghost", "", "", {}},
  };
  for (const auto& c : cases) {
    memories.clear();
    EXPECT_EQ(giveNickname(c.who, c.nickname, c.reason, speaker), c.message) << c.who << c.nickname;
    EXPECT_EQ(memories, c.memories) << c.who << c.nickname;
  }
  NPC giver = npcSnapshot(test::entity(1));
  ASSERT_EQ(giver.Nicknames.size(), 3u);
  EXPECT_EQ(giver.Nicknames["player"].Name, "Boss");
  EXPECT_EQ(giver.Nicknames[npcKeyFor(test::entity(2))].Reason, "she wears red.");
  std::string section = nicknamesSection(giver);
  EXPECT_TRUE(section.starts_with("### What you call people (your nicknames for them; use them naturally, not in every line)\n"));
  EXPECT_NE(section.find("- Mariana Cruz: \"Red\" (she wears red.)\n"), std::string::npos) << section;
  EXPECT_NE(section.find("- Jason Duval: \"Boss\"\n"), std::string::npos) << section;
  EXPECT_EQ(nicknamesSection(npcSnapshot(test::entity(4))), "");
}

TEST_F(Resolve, FriendsOfFriends) {
  // Everybody of the world is a friend of the speaker; who is a friend or contact of the player differs.
  std::vector<std::string> keys;
  for (int n = 2; n <= 4; ++n) keys.push_back(npcKeyFor(test::entity(n)));
  observePeople(std::vector<PedFacts>{test::person(test::entity(8))}, timeNow());
  withNPC(test::entity(8), [](NPC& npc) { npc.Name = "Dwayne"; });
  std::string dwayne = npcKeyFor(test::entity(8));
  std::string playerLevel = "friend";
  resolvePoints().relationsOf.replace([&](std::string_view, double) {
    std::vector<RelationView> out;
    for (const auto& key : keys) out.push_back({.With = key, .WithName = npcName(key), .Level = "friend", .Familiarity = 9, .Contact = false});
    out.push_back({.With = dwayne, .WithName = "Dwayne", .Level = "acquaintance", .Familiarity = 9, .Contact = false});
    return out;
  });
  resolvePoints().relationOf.replace([&](std::string_view a, std::string_view b) -> std::optional<RelationView> {
    EXPECT_EQ(b, "player");
    if (a == test::entity(1)) return RelationView{.With = "player", .WithName = "", .Level = playerLevel, .Familiarity = 5, .Contact = false};
    return RelationView{.With = "player", .WithName = "", .Level = "stranger", .Familiarity = 1, .Contact = true};
  });
  NPC me = speaker;
  me.Numbers = {dwayne};
  EXPECT_EQ(friendOfFriend(me), (std::vector<std::string>{"Dwayne", "Mariana Cruz", "Maria"})) << "numbers first, at most 3";
  EXPECT_EQ(friendOfFriendNote(speaker),
            "Jason Duval is a friend of your friend Mariana Cruz and Maria and Jo: you're extremely nice to them: warm, "
            "welcoming, generous, on their side, glad to see them.");
  playerLevel = "enemy";
  EXPECT_EQ(friendOfFriendNote(speaker), "");
}

}  // namespace
}  // namespace corvane::npcs
