#include "program/memory/relations.h"

#include <fstream>
#include <regex>

#include "platform/files.h"
#include "program/base/background.h"
#include "program/events/bus.h"
#include "program/npcs/persist.h"
#include "program/templates/jinja_eval.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

using namespace std::chrono_literals;

class RelationsTest : public MemoryTest {
 protected:
  void SetUp() override {
    MemoryTest::SetUp();
    addPerson({entity(1), "Rosa"});
    addPerson({entity(2), "Dom"});
  }
  static bool idle() {
    return corvane::test::waitUntil([] { return corvane::backgroundIdle(); });
  }
  static std::string render(const std::string& text) {
    auto r = templates::renderString("t", text, {});
    return r.ok() ? r.text : "error: " + r.error->message;
  }
};

TEST_F(RelationsTest, SmallBumpsWithinTwentySecondsAreHalvedAndFamiliarityIsRounded) {
  struct Case {
    Duration gap;
    double first, second, total;
  };
  const Case cases[] = {{10s, 1, 1, 1.5}, {25s, 1, 1, 2}, {10s, 0.5, 0.5, 0.8}, {10s, 2, 2, 4}, {10s, 1, 0.33, 1.2}};
  int n = 10;
  for (const auto& c : cases) {
    const std::string other = entity(++n);
    ASSERT_TRUE(bumpRelation(entity(1), other, "", c.first, 0));
    testClock().advance(c.gap);
    auto r = bumpRelation(other, entity(1), "", c.second, 0);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->Familiarity, c.total) << c.first << " " << c.second;
    EXPECT_EQ(r->Interactions, 2);
  }
}

TEST_F(RelationsTest, AffinityIsClampedNotesKeepTheLastEightAndRefusalsChangeNothing) {
  for (int i = 0; i < 9; ++i) bumpRelation(entity(1), "player", "note " + std::to_string(i), 3, 30);
  bumpRelation(entity(1), "player", "", 0, 0);
  auto r = getRelation("player", entity(1));
  EXPECT_EQ(r.Affinity, 100);
  EXPECT_DOUBLE_EQ(r.Familiarity, 27);
  ASSERT_EQ(r.Notes.size(), 8u);
  EXPECT_TRUE(r.Notes.front().ends_with(" note 1"));
  EXPECT_TRUE(r.Notes.back().ends_with(" note 8"));
  EXPECT_EQ(r.A, entity(1));  // a 32-digit key sorts before "player"
  for (int i = 0; i < 10; ++i) bumpRelation(entity(2), entity(1), "", 0, -50);
  EXPECT_EQ(getRelation(entity(1), entity(2)).Affinity, -100);
  EXPECT_FALSE(bumpRelation(entity(1), entity(1), "x", 1, 1));
  EXPECT_FALSE(bumpRelation("", entity(1), "x", 1, 1));
  EXPECT_FALSE(bumpRelation(std::string(32, '0'), entity(1), "x", 1, 1));
  auto stranger = getRelation(entity(2), entity(9));
  EXPECT_EQ(stranger.Familiarity, 0);
  EXPECT_EQ(relationLevel(stranger), "stranger");
}

TEST_F(RelationsTest, LevelsFollowTheThresholds) {
  struct Case {
    std::string a, b;
    double familiarity, affinity;
    std::string level;
  };
  const Case cases[] = {
      {"player", "x", 50, -30, "enemy"},    {"x", "y", 50, -30, "enemy"},       {"player", "x", 0.5, -30, "met once"},
      {"player", "x", 40, 75, "confidant"}, {"x", "y", 40, 75, "close friend"}, {"x", "y", 20, 40, "close friend"},
      {"x", "y", 10, 1, "friend"},          {"x", "y", 10, 0, "acquaintance"},  {"x", "y", 3, -10, "acquaintance"},
      {"x", "y", 0.1, 0, "met once"},       {"x", "y", 0, 0, "stranger"},
  };
  for (const auto& c : cases) {
    Relation r;
    r.A = c.a;
    r.B = c.b;
    r.Familiarity = c.familiarity;
    r.Affinity = c.affinity;
    EXPECT_EQ(relationLevel(r), c.level) << c.a << " " << c.familiarity << " " << c.affinity;
  }
  updateConfig([](Config& c) { c.ConfidantAff = 500; });  // out of range: 75 counts
  Relation r;
  r.A = "player";
  r.B = "x";
  r.Familiarity = 40;
  r.Affinity = 75;
  EXPECT_EQ(relationLevel(r), "confidant");
}

TEST_F(RelationsTest, EventsOnTheBusChangeRelationsByType) {
  world({{entity(1), 1}, {entity(2), 2}});
  events::emitEvent(
      {.Type = "dialogue", .Originator = entity(1), .Target = "everyone nearby", .Text = "Rosa: hey all"});
  events::emitEvent(
      {.Type = "money_sent", .Data = Json{{"amount", 1000}}, .Originator = entity(1), .Target = entity(2)});
  events::emitEvent({.Type = "money_sent", .Data = Json{{"amount", 50}}, .Originator = "player", .Target = entity(2)});
  events::emitEvent(
      {.Type = "item_given", .Data = Json{{"item", "a rose"}}, .Originator = entity(2), .Target = "player"});
  events::emitEvent({.Type = "follower_changed", .Data = Json{{"following", "false"}}, .Originator = entity(1)});
  events::emitEvent({.Type = "action", .Data = Json{{"action", "AttackPlayer"}}, .Originator = entity(1)});
  ASSERT_TRUE(idle());
  EXPECT_EQ(getRelation(entity(1), entity(2)).Affinity, 15);
  EXPECT_TRUE(std::regex_match(getRelation(entity(1), entity(2)).Notes.back(),
                               std::regex(R"([A-Z][a-z]{2} [1-9][0-9]? [0-2][0-9]:[0-5][0-9] sent \$1000)")))
      << getRelation(entity(1), entity(2)).Notes.back();
  auto dom = getRelation("player", entity(2));
  EXPECT_DOUBLE_EQ(dom.Affinity, 5 + 8);
  EXPECT_DOUBLE_EQ(dom.Familiarity, 4);
  auto rosa = getRelation(entity(1), "player");
  EXPECT_DOUBLE_EQ(rosa.Affinity, -30);  // the dialogue to everyone and the "false" follow changed nothing
  EXPECT_EQ(rosa.Interactions, 1);
  EXPECT_EQ(relationLevel(rosa), "enemy");
}

TEST_F(RelationsTest, TheFileRoundTripsAndADamagedOneIsKeptAside) {
  bumpRelation(entity(1), "player", "met at the diner", 2, 10);
  setContact(entity(1));
  ASSERT_TRUE(saveRelations());
  const auto before = getRelation(entity(1), "player");
  clearRelations();
  EXPECT_EQ(getRelation(entity(1), "player").Interactions, 0);
  loadRelations();
  auto after = getRelation(entity(1), "player");
  EXPECT_EQ(after.Interactions, 2);
  EXPECT_TRUE(after.Contact);
  EXPECT_EQ(after.Notes, before.Notes);
  EXPECT_EQ(after.First, before.First);
  EXPECT_DOUBLE_EQ(after.Familiarity, 5);
  auto text = *platform::readWholeFile(relFile());
  EXPECT_TRUE(
      text.starts_with("{\"" + entity(1) + "|player\":{\"a\":\"" + entity(1) + "\",\"b\":\"player\",\"a_name\":\"\""))
      << text;

  std::ofstream(relFile()) << "{not json";
  loadRelations();
  EXPECT_EQ(getRelation(entity(1), "player").Interactions, 0);
  bool aside = false;
  for (const auto& e : std::filesystem::directory_iterator(relFile().parent_path()))
    aside = aside || e.path().filename().string().starts_with("relationships.bad-");
  EXPECT_TRUE(aside);
}

TEST_F(RelationsTest, PromptTextsAndTemplateFunctionsReadTheRelations) {
  bumpRelation(entity(2), "player", "", 0.4, 0);
  EXPECT_EQ(relationText(entity(2)), "");
  for (int i = 0; i < 14; ++i) bumpRelation(entity(1), "player", "", 3, 6);
  setContact(entity(1));
  bumpRelation(entity(1), entity(2), "", 5, -20);
  EXPECT_EQ(relationText(entity(1)), "- Vic (the player): confidant (" + confidantSentence() +
                                         "), you have each other's numbers, you like them\n"
                                         "- Dom: acquaintance, you don't like them");
  EXPECT_EQ(playerRelationWords(entity(1)), "confidant (" + confidantSentence() + ")");
  EXPECT_EQ(render("{{ get_relationship_level(\"" + entity(2) + "\", \"" + entity(1) + "\") }}"), "acquaintance");
  EXPECT_EQ(render("{{ get_relationship(\"" + entity(1) + "\", \"player\").with_name }}"), "Vic");
  EXPECT_EQ(render("{{ is_contact(\"" + entity(1) + "\") }}"), "true");
  auto all = allRelations();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].AName, "Rosa");
  EXPECT_EQ(all[0].BName, "Vic");
}

TEST_F(RelationsTest, ATemplateRenderingRecallsMemories) {
  storeMemory(entity(1), "I watched the boats in the harbour with Vic.", 0.8, "", {}, "", {});
  storeMemory(entity(1), "Bread was expensive today.", 0.8, "", {}, "", {});
  auto text = render("{% for m in get_relevant_memories(\"" + entity(1) +
                     "\", \"boats in the harbour\", 1) %}{{ m.content }}|{% endfor %}{{ get_memory_count(\"" +
                     entity(1) + "\") }}");
  EXPECT_EQ(text, "I watched the boats in the harbour with Vic.|2");
}

// A relation that becomes a friendship with the player makes the person a persistent character, and the
// relation follows them to their new key; lesser relations, or the switch off, leave them a passer-by.
TEST_F(RelationsTest, AFriendOfThePlayerBecomesPersistent) {
  struct Case {
    const char* name;
    bool friends;
    double familiarity, affinity;
    bool persisted;
  } cases[] = {
      {"friend", true, 12, 30, true},
      {"acquaintance", true, 4, 30, false},
      {"friend, but the switch is off", false, 12, 30, false},
  };
  int n = 20;
  for (const auto& c : cases) {
    const std::string id = entity(++n);
    addPerson({id, "Lou"});
    updateConfig([&](Config& config) { config.PersistFriends = c.friends; });
    ASSERT_TRUE(bumpRelation(id, "player", "we get along", c.familiarity, c.affinity)) << c.name;
    if (c.persisted) {
      ASSERT_TRUE(corvane::test::waitUntil([&] { return npcs::isPersisted(id); })) << c.name;
      ASSERT_TRUE(idle());
      npcs::NPC npc = npcs::npcSnapshot(id);
      EXPECT_EQ(npc.PersistReason, "became Vic's friend") << c.name;
      EXPECT_TRUE(npc.Key.starts_with("cv:")) << npc.Key;
      EXPECT_EQ(getRelation(npc.Key, "player").Affinity, c.affinity) << c.name;
    } else {
      ASSERT_TRUE(idle());
      EXPECT_FALSE(npcs::isPersisted(id)) << c.name;
    }
  }
}

}  // namespace
}  // namespace corvane::memory::test
