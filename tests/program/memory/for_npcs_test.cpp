// The NPC store's calls into the memory area, made the way the store makes them, read back from the real
// memory and relation stores.
#include "program/memory/for_npcs.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/files.h"
#include "program/memory/relations.h"
#include "program/npcs/namesknown.h"
#include "program/npcs/npcclear.h"
#include "program/npcs/resolve.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

using Memories = std::vector<std::pair<std::string, std::string>>;  // (owner, content)

class ForNpcs : public MemoryTest {
 protected:
  void SetUp() override {
    MemoryTest::SetUp();
    updateConfig([](Config& c) { c.PlayerName = "Jason Duval"; });
  }
  // Every stored memory, sorted.
  static Memories allMemories() {
    Memories out;
    {
      auto& store = memoryStore();
      std::lock_guard lock(store.mutex);
      for (const auto& [key, list] : store.table)
        for (const auto& m : list) out.emplace_back(key, m->Content);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Familiarity 10 and affinity 20: the level "friend".
  static void befriend(const std::string& a, const std::string& b) { ASSERT_TRUE(bumpRelation(a, b, "", 10, 20)); }
};

TEST_F(ForNpcs, ClearedPeopleLoseTheirMemoriesAndRelationsAndTheRelationsAreSaved) {
  addPerson({entity(1), "Rosa"});
  addPerson({.id = entity(2), .name = "Dom", .following = true});
  {
    auto lou = std::make_shared<npcs::NPC>();
    lou->Key = "cv:cv-0001";
    lou->ID = entity(9);
    lou->UUID = "uuid-lou";
    lou->CVID = "cv-0001";
    lou->Persistent = true;
    lou->Name = "Lou";
    std::lock_guard lock(npcs::storeMutex());
    npcs::storeMaps().records[lou->Key] = lou;
    npcs::storeMaps().ids[lou->ID] = lou->Key;
  }
  for (const std::string& key : {entity(1), entity(2), std::string("cv:cv-0001")}) {
    ASSERT_TRUE(storeMemory(key, "met the player at the pier", 0.5, "", {}, "", {})) << key;
    ASSERT_TRUE(bumpRelation(key, "player", "met", 2, 5)) << key;
  }
  ASSERT_TRUE(bumpRelation(entity(1), entity(2), "argued", 2, -5));
  ASSERT_TRUE(saveRelations());

  // A companion is never cleared; the persistent character is named by its UUID.
  EXPECT_EQ(npcs::clearNPCKeys({entity(1), entity(2), "uuid-lou"}), 2);
  EXPECT_EQ(storedFor(entity(1)), 0u);
  EXPECT_EQ(storedFor("cv:cv-0001"), 0u);
  EXPECT_EQ(storedFor(entity(2)), 1u);
  EXPECT_EQ(getRelation(entity(1), "player").Interactions, 0);
  EXPECT_EQ(getRelation("cv:cv-0001", "player").Interactions, 0);
  EXPECT_EQ(getRelation(entity(1), entity(2)).Interactions, 0);
  EXPECT_EQ(getRelation(entity(2), "player").Interactions, 1);
  // The file written before the clear held all four; the one the clear wrote holds the companion's only.
  const auto text = platform::readWholeFile(relFile());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find(entity(1)), std::string::npos) << *text;
  EXPECT_EQ(text->find("cv:cv-0001"), std::string::npos) << *text;
  EXPECT_NE(text->find("\"" + entity(2) + "|player\""), std::string::npos) << *text;
}

TEST_F(ForNpcs, WhoExchangedNumbersWithThePlayerKnowsTheirName) {
  addPerson({entity(1), "Ann"});
  addPerson({entity(2), "Bob"});
  addPerson({entity(3), "Cat"});
  befriend(entity(2), "player");  // a friend without the number
  setContact(entity(3));
  struct Case {
    std::string id;
    bool knows;
  } cases[] = {{entity(1), false}, {entity(2), false}, {entity(3), true}};
  for (const auto& c : cases) EXPECT_EQ(npcs::knowsPlayerName(c.id), c.knows) << c.id;
  clearContact(entity(3));
  EXPECT_FALSE(npcs::knowsPlayerName(entity(3))) << "the number was taken back";
}

// Nobody is in the world and the speaker has no numbers: only the speaker's relations can name someone.
TEST_F(ForNpcs, ThePeopleTheSpeakerKnowsAreResolvedByName) {
  addPerson({entity(1), "Speaker"});
  addPerson({entity(2), "Other"});
  struct Case {
    int n;
    const char* name;
    const char* knownBy;  // whose relation it is: the speaker's or another's
    double familiarity;
    const char* query;
    bool found;
  } cases[] = {
      {42, "Boomer Reyes", "speaker", 5, "Boomer", true},
      {43, "Petra Lind", "speaker", 0.5, "petra lind", true},  // the least familiarity that counts
      {44, "Wendell Ash", "speaker", 0.4, "Wendell", false},
      {45, "Gus Hale", "other", 5, "Gus", false},
  };
  for (const auto& c : cases) {
    addPerson({entity(c.n), c.name});
    const std::string by = std::string(c.knownBy) == "speaker" ? entity(1) : entity(2);
    ASSERT_TRUE(bumpRelation(by, entity(c.n), "", c.familiarity, 0)) << c.name;
  }
  const npcs::NPC speaker = npcs::npcSnapshot(entity(1));
  for (const auto& c : cases) {
    const auto resolved = npcs::resolvePerson(c.query, speaker);
    EXPECT_EQ(resolved.Key, c.found ? entity(c.n) : "") << c.query;
    EXPECT_EQ(resolved.Name, c.found ? c.name : "") << c.query;
  }
}

TEST_F(ForNpcs, ANicknameIsRememberedByTheGiverAndTheOneNamed) {
  addPerson({entity(1), "Speaker"});
  addPerson({entity(2), "Mariana Cruz"});
  addPerson({entity(3), "Maria"});
  world({{entity(1), 1}, {entity(2), 2}, {entity(3), 3}});
  const npcs::NPC speaker = npcs::npcSnapshot(entity(1));
  const std::string thirty(30, 'x');
  struct Case {
    const char* who;
    std::string nickname;
    const char* reason;
    Memories memories;
  } cases[] = {
      {"Mariana",
       "  \"Red\" ",
       "she wears red.",
       {{entity(1), "You started calling Mariana Cruz \"Red\" because she wears red."},
        {entity(2), "Speaker started calling you \"Red\" because she wears red."}}},
      {"you", "Boss", "", {{entity(1), "You started calling Jason Duval \"Boss\"."}}},
      {"Maria",
       thirty,
       "",
       {{entity(1), "You started calling Maria \"" + thirty + "\"."},
        {entity(3), "Speaker started calling you \"" + thirty + "\"."}}},
      {"Maria", thirty + "y", "", {}},  // too long: nothing given, nothing remembered
      {"nobody here", "Ghost", "", {}},
  };
  for (auto& c : cases) {
    const Memories before = allMemories();
    (void)npcs::giveNickname(c.who, c.nickname, c.reason, speaker);
    const Memories after = allMemories();
    Memories added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    std::sort(c.memories.begin(), c.memories.end());
    EXPECT_EQ(added, c.memories) << c.who << " " << c.nickname;
  }
}

// The speaker's friends who have the player's number or are the player's friends make the speaker warm
// to the player, the people of the speaker's numbers first, at most three; never while the speaker is the
// player's enemy.
TEST_F(ForNpcs, FriendsOfTheSpeakerWhoKnowThePlayerAreNamed) {
  addPerson({entity(1), "Speaker"});
  addPerson({entity(2), "Mariana Cruz"});
  addPerson({entity(3), "Maria"});
  addPerson({entity(4), "Jo"});
  addPerson({entity(5), "Nora"});
  addPerson({entity(8), "Dwayne"});
  for (int n = 2; n <= 5; ++n) befriend(entity(1), entity(n));
  ASSERT_TRUE(bumpRelation(entity(1), entity(8), "", 5, 0));  // an acquaintance: counts as a number only
  setContact(entity(2));
  befriend(entity(4), "player");
  setContact(entity(5));
  setContact(entity(8));  // Maria (3) has never met the player
  befriend(entity(1), "player");

  const npcs::NPC speaker = npcs::npcSnapshot(entity(1));
  npcs::NPC withNumbers = speaker;
  withNumbers.Numbers = {entity(8)};
  EXPECT_EQ(npcs::friendOfFriend(withNumbers), (std::vector<std::string>{"Dwayne", "Mariana Cruz", "Jo"}));
  EXPECT_EQ(npcs::friendOfFriend(speaker), (std::vector<std::string>{"Mariana Cruz", "Jo", "Nora"}));
  EXPECT_EQ(npcs::friendOfFriendNote(speaker),
            "Jason Duval is a friend of your friend Mariana Cruz and Jo and Nora: you're extremely nice to them: warm, "
            "welcoming, generous, on their side, glad to see them.");
  ASSERT_TRUE(bumpRelation(entity(1), "player", "", 1, -60));
  ASSERT_EQ(relationLevel(getRelation(entity(1), "player")), "enemy");
  EXPECT_EQ(npcs::friendOfFriendNote(speaker), "");
}

}  // namespace
}  // namespace corvane::memory::test
