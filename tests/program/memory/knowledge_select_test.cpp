// What a prompt knows: whether an entry applies to a person, their match context, and knowledgeFor's
// merge with the pack, its limits and the places nearby.
#include "program/memory/knowledge_entries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/memory/lore.h"
#include "program/npcs/npcstore.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

// Everything but the id, the content and Enabled keeps its default, so an entry made here has no
// selector and no condition and applies to everyone until a test adds one.
Knowledge entry(std::string id, std::string content) {
  Knowledge k;
  k.ID = std::move(id);
  k.Content = std::move(content);
  k.Enabled = true;
  return k;
}

// District and region may stay empty; when given, they join the name in the place words of a
// person nearby.
Place place(std::string name, std::string category, double x, double y, std::string district = "",
            std::string region = "") {
  Place p;
  p.Name = std::move(name);
  p.Category = std::move(category);
  p.X = x;
  p.Y = y;
  p.District = std::move(district);
  p.Region = std::move(region);
  return p;
}

class KnowledgeMatches : public MemoryTest {};

// Each row holds an entry, the four texts it is matched against and the expected answer. The
// person's id is empty throughout, so no row depends on a stored person.
TEST_F(KnowledgeMatches, EachSelectorAndTheCondition) {
  struct Row {
    std::string what;
    Knowledge k;
    std::string group, job, place, text;
    bool applies;
  };
  // Builds a fresh entry for each row, so a change made for one row cannot reach the next.
  auto with = [](auto change) {
    Knowledge k = entry("k", "text");
    change(k);
    return k;
  };
  // The change refers to words without copying them, which works because with runs it at once and
  // returns a finished entry.
  auto keywords = [&](std::vector<std::string> words) { return with([&](Knowledge& k) { k.Keywords = words; }); };
  auto groups = [&](std::vector<std::string> words) { return with([&](Knowledge& k) { k.Groups = words; }); };
  auto jobs = [&](std::vector<std::string> words) { return with([&](Knowledge& k) { k.Occupations = words; }); };
  auto places = [&](std::vector<std::string> words) { return with([&](Knowledge& k) { k.Places = words; }); };
  auto condition = [&](std::string c) { return with([&](Knowledge& k) { k.Condition = c; }); };
  // Selector words are trimmed and compared without regard to case: " Cost " is found in "what
  // does it cost?". A list of blanks is still a selector, one that finds nothing, whereas an empty
  // list is no selector at all. Groups must be equal, except that GANG and SECURITY take in
  // related groups. Job and place words need only occur inside the text, as "Bar " does in "the
  // bartender local". A condition that fails or does not parse counts as false.
  std::vector<Row> rows = {
      {"no selector", entry("k", "t"), "", "", "", "", true},
      {"disabled", with([](Knowledge& k) { k.Enabled = false; }), "", "", "", "", false},
      {"keyword found", keywords({" Cost "}), "", "", "", "what does it cost?", true},
      {"keyword missing", keywords({"cost"}), "", "", "", "hello", false},
      {"blank keywords find nothing", keywords({" ", ""}), "", "", "", "anything", false},
      {"an empty keyword list is none", keywords({}), "", "", "", "anything", true},
      {"group equal", groups({"cop"}), "COP", "", "", "", true},
      {"group other", groups({"COP"}), "MEDIC", "", "", "", false},
      {"GANG takes any gang", groups({"GANG"}), "AMBIENT_GANG_LOST", "", "", "", true},
      {"SECURITY takes security groups", groups({"SECURITY"}), "PRIVATE_SECURITY", "", "", "", true},
      {"SECURITY takes REL_GUARD", groups({"SECURITY"}), "REL_GUARD", "", "", "", true},
      {"REL_GUARD is not SECURITY's only", groups({"REL_GUARD"}), "PRIVATE_SECURITY", "", "", "", false},
      {"occupation inside the job words", jobs({"Bar "}), "", "the bartender local", "", "", true},
      {"occupation absent", jobs({"cook"}), "", "cashier local", "", "", false},
      {"place inside the place words", places({"Little Cuba"}), "", "", "at cafe oye (little cuba)", "", true},
      {"place absent", places({"key"}), "", "", "at the docks", "", false},
      {"a true condition", condition("player.name == \"Vic\""), "", "", "", "", true},
      {"a false condition", condition("player.name == \"Someone else\""), "", "", "", "", false},
      {"a failing condition", condition("nosuch(1)"), "", "", "", "", false},
      {"a condition that does not parse", condition("player.name =="), "", "", "", "", false},
      {"selectors before the condition", with([](Knowledge& k) {
         // The condition holds, yet "no" lacks the keyword and the entry does not apply: a true
         // condition cannot make up for a selector that misses.
         k.Keywords = std::vector<std::string>{"cost"};
         k.Condition = "true";
       }),
       "", "", "", "no", false},
  };
  for (const auto& r : rows) EXPECT_EQ(r.k.matches("", r.group, r.job, r.place, r.text), r.applies) << r.what;
}

// The sets must be equal, so a built-in that starts to reach too many people fails here just like
// one that reaches too few. One gang group brings two entries, g_gang and g_crew.
TEST_F(KnowledgeMatches, TheBuiltInsReachWhomTheirSelectorsName) {
  struct Row {
    std::string group, job, place, text;
    std::set<std::string> applies;  // of the built-ins besides the first, which applies to everyone
  };
  for (const auto& r : std::vector<Row>{
           {"AMBIENT_GANG_SALVA", "", "", "", {"g_gang", "g_crew"}},
           {"REL_GUARD", "", "", "", {"g_security"}},
           {"COP", "", "", "", {"g_cop"}},
           {"", "", "on key lento road", "", {"d_keys"}},
           {"", "", "at the monkey bar", "", {"d_keys"}},
           {"", "bartender local", "", "", {"o_bar"}},
           {"", "", "", "what does it cost?", {"money_talk"}},
       }) {
    std::set<std::string> applies;
    // leonida would turn up in every row, so it stays out of the set and the first built-in gets a
    // check of its own below.
    for (const auto& k : defaultKnowledge())
      if (k.ID != "leonida" && k.matches("", r.group, r.job, r.place, r.text)) applies.insert(k.ID);
    EXPECT_EQ(applies, r.applies) << r.group << r.job << r.place << r.text;
    EXPECT_TRUE(defaultKnowledge().front().matches("", r.group, r.job, r.place, r.text));
  }
}

class KnowledgeFor : public MemoryTest {
 protected:
  // With lore off, the saved entries are the only texts competing for the limits. The test of pack
  // records turns it on again.
  void SetUp() override {
    MemoryTest::SetUp();
    updateConfig([](Config& c) { c.LoreEnabled = false; });
  }
  // On a failed save ASSERT_TRUE returns from this helper alone; the test is marked failed but its
  // next lines still run.
  void entries(std::vector<Knowledge> list) { ASSERT_TRUE(saveKnowledge(std::move(list))); }
  // The player at the origin and one person at (x, 0).
  static void at(const std::string& id, double x) {
    Snapshot s;
    s.MS = 1;
    Ped p;
    p.ID = id;
    p.X = x;
    p.Human = true;
    s.Peds.push_back(p);
    acceptSnapshot(s);
  }
};

TEST_F(KnowledgeFor, TheCountAndTheBudgetSkipAndGoOn) {
  std::vector<Knowledge> list;
  for (int i = 0; i < 15; ++i) {
    Knowledge k = entry("e" + std::to_string(i), "entry " + std::to_string(i) + std::string(40, '.'));
    // Priorities run from 20 down to 6 without a tie, so the expected order follows from the
    // index.
    k.Priority = 20 - i;  // best first
    list.push_back(k);
  }
  list[2].Content = std::string(1560, 'x');  // over what is left after two
  list[4].Content = list[3].Content;         // a duplicate
  entries(list);
  // Under the default limits entries 0 and 1 take 47 characters each, and the 1560 of entry 2 no
  // longer fit. It is skipped rather than ending the list: entry 3 is taken, entry 4 repeats it
  // and is dropped, and 5 to 13 bring the count to 12. Entry 14 finds no room.
  auto texts = knowledgeFor("", "hello");
  ASSERT_EQ(texts.size(), 12u);
  EXPECT_EQ(texts[0], list[0].Content);
  EXPECT_EQ(texts[2], list[3].Content);
  EXPECT_EQ(texts[3], list[5].Content);
  EXPECT_EQ(texts[11], list[13].Content);

  // Two entries of 47 characters make 94 and a third would pass 100, so the budget stops the list
  // before the count of 3 does.
  updateConfig([](Config& c) {
    c.KnowledgeMax = 3;
    c.KnowledgeBudget = 100;
  });
  texts = knowledgeFor("", "hello");
  EXPECT_EQ(texts, (std::vector<std::string>{list[0].Content, list[1].Content}));
  // 0 or less stands for the defaults.
  updateConfig([](Config& c) {
    // Taken literally, either value would leave no texts, so getting 12 again shows that both fell
    // back.
    c.KnowledgeMax = 0;
    c.KnowledgeBudget = -5;
  });
  EXPECT_EQ(knowledgeFor("", "hello").size(), 12u);
}

TEST_F(KnowledgeFor, ScoresWeighPriorityAndKeywordsAndThePlacesLineComesLast) {
  Knowledge plain = entry("plain", "Plain.");
  Knowledge keyed = entry("keyed", "Keyed.");
  keyed.Keywords = std::vector<std::string>{"coffee"};
  Knowledge high = entry("high", "High.");
  high.Priority = 4;  // 3.2 beats keyed's 3
  // Saved in the reverse of the expected order, so the result has to come from the scores.
  entries({plain, keyed, high});
  EXPECT_EQ(knowledgeFor("", "A coffee?"), (std::vector<std::string>{"High.", "Keyed.", "Plain."}));

  // The person stands at the origin, which puts the places 10 m and 150 m away. The line writes
  // categories in lower case and drops "& Other".
  addPlaces({place("Cafe Oye", "Food & Drink", 10, 0), place("Quik Mart", "Shops & Other", 150, 0)});
  at(entity(1), 0);
  // "High." uses the one slot and 5 of the 6 characters. The places line still follows, so it
  // counts against neither limit.
  updateConfig([](Config& c) {
    c.KnowledgeMax = 1;
    c.KnowledgeBudget = 6;
  });
  auto texts = knowledgeFor(entity(1), "A coffee?");
  EXPECT_EQ(
      texts,
      (std::vector<std::string>{
          "High.",
          "Places you know around here: Cafe Oye (food & drink, ~right here); Quik Mart (shops, ~a block away)."}));
  updateConfig([](Config& c) { c.KnowledgeNearby = false; });
  EXPECT_EQ(knowledgeFor(entity(1), "A coffee?"), (std::vector<std::string>{"High."}));
}

TEST_F(KnowledgeFor, TheMatchContextOfAPerson) {
  EXPECT_EQ(knowContext("player").Group, "");
  EXPECT_EQ(knowContext("").Job, "");
  addPlaces({place("Domino Park", "Nature & Landmarks", 100, 0, "Little Cuba", "Vice City"),
             place("Far Away", "Shops", 9000, 0, "Nowhere", "Elsewhere")});
  const std::string id = entity(3);
  // At 90 the person is 10 m from Domino Park, so that place gives the district, region and name
  // in the place words.
  at(id, 90);
  npcs::withNPC(id, [](npcs::NPC& n) {
    n.Group = "cop";
    n.Police = true;
    n.Occupation = "Patrol Officer";
    // Bio has to hold a value before the arrow can reach its occupation.
    n.Bio = npcs::Bio{};
    n.Bio->Occupation = "Beat Cop";
  });
  KnowContext c = knowContext(id);
  // The group comes out in upper case and the job and place words in lower case, whatever the case
  // they were stored in.
  EXPECT_EQ(c.Group, "COP");
  EXPECT_EQ(c.Job, "patrol officer police officer beat cop police cop officer");
  EXPECT_EQ(c.Place, lowerText(describeLocation(false, 90, 0)) + " little cuba vice city domino park");
  // A person out of sight is placed where the player is; beyond 2500 m no place is named.
  Snapshot far;
  // This snapshot holds no people, so the person is stored but out of sight. Interior makes the
  // description an indoor one. From 8000 the place at 9000 is 1000 m off, still near enough to be
  // named.
  far.MS = 2;
  far.PlayerState.X = 8000;
  far.PlayerState.Interior = 3;
  acceptSnapshot(far);
  EXPECT_EQ(knowContext(id).Place, lowerText(describeLocation(true, 8000, 0)) + " nowhere elsewhere far away");
  // The nearest place, at 100, is now 6100 m away, so only the description of the location
  // remains.
  far.PlayerState.X = -6000;
  acceptSnapshot(far);
  EXPECT_EQ(knowContext(id).Place, lowerText(describeLocation(true, -6000, 0)));
}

TEST_F(KnowledgeFor, WhySaysForEveryEntryWhetherItApplies) {
  Knowledge keyed = entry("keyed", "Keyed.");
  keyed.Keywords = std::vector<std::string>{"money"};
  Knowledge off = entry("off", "Off.");
  off.Enabled = false;
  entries({keyed, off, entry("always", "Always.")});
  // Comparing the whole array fixes the saved order too, and shows that a disabled entry is
  // reported as not applying rather than left out.
  Json why = knowledgeWhy("", "Got money?");
  EXPECT_EQ(why, Json::parse(
                     R"([{"id":"keyed","applies":true},{"id":"off","applies":false},{"id":"always","applies":true}])"));
}

TEST_F(KnowledgeFor, PackRecordsJoinByScoreAndFaintOnesAreHearsay) {
  updateConfig([](Config& c) { c.LoreEnabled = true; });
  std::filesystem::create_directories(folder / "world_knowledge" / "entities");
  // The unnamed stream closes at the end of this statement, so the file is complete before
  // reloadLore reads it.
  std::ofstream(folder / "world_knowledge" / "entities" / "institutions.json")
      << R"([{"id": "pier", "name": "Harbor Pier", "description": "A long pier", "importance": 2},
            {"id": "dock", "name": "Harbor Dock", "description": "A short dock", "importance": 0.1,
             "familiarity": {"state": 30}}])";
  reloadLore();
  // Entries and pack records share one ranking: this entry's 3 falls between the two records,
  // which shows they are merged and not listed one kind after the other.
  Knowledge low = entry("low", "Low.");
  low.Keywords = std::vector<std::string>{"harbor"};  // 3
  entries({low});
  // The pier: 2.5 x 3 x 0.87 = 6.525; the dock: 0.6 x 3 x 0.545 = 0.981.
  EXPECT_EQ(knowledgeFor("", "the harbor pier and the harbor dock"),
            (std::vector<std::string>{"Harbor Pier: A long pier.", "Low.",
                                      "Only vaguely, from what you've heard: Harbor Dock: A short dock."}));
  // A phone reply: pack records alone, at most 5 within half the budget (800 when half is below 1).
  EXPECT_EQ(knowledgeForText("", "the harbor pier"), (std::vector<std::string>{"Harbor Pier: A long pier."}));
  // Half of 60 is 30: the pier's text takes 25 and the dock's no longer fits. The pier goes first
  // by its score, although the message names the dock first.
  updateConfig([](Config& c) { c.KnowledgeBudget = 60; });
  EXPECT_EQ(knowledgeForText("", "the harbor dock, the harbor pier"),
            (std::vector<std::string>{"Harbor Pier: A long pier."}));
  // Half of 1 is below 1, so 800 applies and both records fit.
  updateConfig([](Config& c) { c.KnowledgeBudget = 1; });
  EXPECT_EQ(knowledgeForText("", "the harbor dock, the harbor pier").size(), 2u);
}

}  // namespace
}  // namespace corvane::memory::test
