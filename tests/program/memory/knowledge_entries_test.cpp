// The knowledge entries and their file: the 70 built-ins, knowledge.json in both forms, the start-up
// merge and its two upgrades, a damaged file kept aside, saving, restoring and removed built-ins.
#include "program/memory/knowledge_entries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/files.h"
#include "program/base/log.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

// Each test has its own knowledge.json, and a call to loadKnowledge stands for a program start: it
// reads the file, merges in the built-ins and writes back if something changed. Calling it again
// in the same test is the next start.
class KnowledgeStore : public MemoryTest {
 protected:
  std::filesystem::path file() const { return folder / "knowledge.json"; }
  // The stream is a temporary, closed at the end of the statement, so the whole text is on disk
  // before a load reads it. Binary mode keeps the bytes exact for comparing with a damaged copy.
  void writeFile(std::string_view text) const { std::ofstream(file(), std::ios::binary) << text; }
  std::string fileText() const { return platform::readWholeFile(file()).value_or(""); }
  // The pointer leads into the list passed in and is null when the id is missing. Given a
  // temporary list, it must be used within the same expression.
  static const Knowledge* byId(const std::vector<Knowledge>& list, std::string_view id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Knowledge& k) { return k.ID == id; });
    return it == list.end() ? nullptr : &*it;
  }
  // Enabled is set by hand, and Builtin is left alone, so the entry passes for one of the user's
  // own.
  static Knowledge entry(std::string id, std::string content) {
    Knowledge k;
    k.ID = std::move(id);
    k.Title = k.ID;
    k.Content = std::move(content);
    k.Enabled = true;
    return k;
  }
  std::vector<std::string> damagedCopies() const {
    std::vector<std::string> out;
    for (const auto& f : std::filesystem::directory_iterator(folder.path()))
      if (f.path().filename().string().starts_with("knowledge.bad-")) out.push_back(f.path().string());
    return out;
  }
  // Counts lines, not occurrences: a line that holds the text twice still adds 1.
  static int logged(std::string_view text) {
    int n = 0;
    for (const auto& line : recentLog()) n += line.find(text) != std::string::npos;
    return n;
  }
};

TEST(BuiltinKnowledge, SeventyEntriesHeldToTheirSizeAndPerson) {
  auto list = defaultKnowledge();
  ASSERT_EQ(list.size(), 70u);
  std::set<std::string> ids;
  std::map<std::string, int> categories;
  for (const auto& k : list) {
    SCOPED_TRACE(k.ID);
    // The insert reports false for an id seen before, which is how a duplicate shows.
    EXPECT_TRUE(ids.insert(k.ID).second);
    ++categories[k.Category];
    EXPECT_GE(k.Content.size(), 77u);
    EXPECT_LE(k.Content.size(), 402u);
    EXPECT_TRUE(k.Builtin && k.Enabled);
    EXPECT_TRUE(k.Condition.empty());
    // Entries about a group or a job speak to the person who has it, so they open with "You ";
    // those of the other categories must not.
    const bool second = k.Category == "Groups" || k.Category == "Work";
    EXPECT_EQ(k.Content.starts_with("You "), second) << k.Content;
    // Counts the kinds of selector, not their values. Keywords may be null as well as empty, and
    // both count as none. The entry "leonida" has no selector; each of the others has exactly one
    // kind.
    int selectors =
        (k.Keywords && !k.Keywords->empty()) + !k.Groups.empty() + !k.Occupations.empty() + !k.Places.empty();
    EXPECT_EQ(selectors, k.ID == "leonida" ? 0 : 1);
    const std::map<std::string, std::int64_t> priority{
        {"Everyday life", 3}, {"Law", 3}, {"Places", 5}, {"Work", 7}, {"Groups", 8}};
    // The Leonida category holds two entries with different priorities, 0 and 3, so it cannot
    // stand in the map. A category unknown to the map throws here and fails the test.
    EXPECT_EQ(k.Priority, k.Category == "Leonida" ? (k.ID == "leonida" ? 0 : 3) : priority.at(k.Category));
  }
  // 2 + 6 + 3 + 21 + 22 + 16 makes the 70.
  EXPECT_EQ(categories,
            (std::map<std::string, int>{
                {"Leonida", 2}, {"Everyday life", 6}, {"Law", 3}, {"Places", 21}, {"Groups", 22}, {"Work", 16}}));
  EXPECT_EQ(list.front().ID, "leonida");
  // The earlier texts of the two upgraded entries were one sentence each, of 154 and 156 bytes.
  EXPECT_EQ(earlierBuiltinContent("g_new_money")->size(), 154u);
  EXPECT_EQ(earlierBuiltinContent("g_old_money")->size(), 156u);
  EXPECT_FALSE(earlierBuiltinContent("g_cop"));
  // New records on every call.
  auto again = defaultKnowledge();
  again[0].Content = "changed";
  EXPECT_NE(defaultKnowledge()[0].Content, "changed");
}

TEST_F(KnowledgeStore, AFirstStartWritesTheBuiltInsThatPythonReads) {
  loadKnowledge();
  ASSERT_EQ(knowledgeList().size(), 70u);
  const std::string text = fileText();
  EXPECT_TRUE(text.starts_with("{\n  \"entries\": [\n    {\n      \"id\": \"leonida\",")) << text.substr(0, 80);
  const auto script = folder / "check.py";
  // Python keeps the order of keys, so the script checks order as well as content. The first entry
  // shows what is written when empty: null keywords and an empty condition stay, while groups,
  // occupations, places and a priority of 0 are left out. An empty removed list is written as
  // null.
  std::ofstream(script) << "import json, sys\n"
                           "d = json.load(open(sys.argv[1]))\n"
                           "assert list(d) == ['entries', 'removed_builtin'], list(d)\n"
                           "assert d['removed_builtin'] is None\n"
                           "e = d['entries']\n"
                           "assert len(e) == 70\n"
                           "assert list(e[0]) == ['id', 'title', 'category', 'content', 'condition', 'keywords', "
                           "'builtin', 'enabled'], list(e[0])\n"
                           "assert e[0]['keywords'] is None\n"
                           "cop = [x for x in e if x['id'] == 'g_cop'][0]\n"
                           "assert cop['groups'] == ['COP', 'REL_PLAYER_COP'] and cop['priority'] == 8\n";
  // A failed assert makes Python exit with another status than 0.
  EXPECT_EQ(std::system(("python3 '" + script.string() + "' '" + file().string() + "'").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "knowledge.json.tmp"));

  // What a start wrote reads back the same, and a start that changes nothing leaves the file alone.
  auto before = knowledgeList();
  auto written = std::filesystem::last_write_time(file());
  // The file's time is set back an hour so that a rewrite would show even where file times are
  // coarse.
  std::filesystem::last_write_time(file(), written - std::chrono::hours(1));
  loadKnowledge();
  EXPECT_EQ(toJson(knowledgeList()), toJson(before));
  EXPECT_EQ(std::filesystem::last_write_time(file()), written - std::chrono::hours(1));
}

TEST_F(KnowledgeStore, TheOlderArrayFormLoadsAndGainsTheMissingBuiltIns) {
  // This form is a bare list, with no place for removed built-ins. The "gators" entry bears a
  // built-in's id and so counts as present, with the user's text; "off" has no enabled key, which
  // reads as disabled.
  writeFile(R"([
    {"id": "mine", "title": "Mine", "content": "A user's entry.", "condition": "", "keywords": ["hello"], "enabled": true},
    {"id": "gators", "title": "Gators", "content": "Changed by the user.", "keywords": ["gator"], "builtin": true, "enabled": true},
    {"id": "off", "title": "Off", "content": "No enabled key.", "keywords": null}
  ])");
  loadKnowledge();
  auto list = knowledgeList();
  // Three from the file and the 69 built-ins it lacks, added after them. The order of the file is
  // kept.
  ASSERT_EQ(list.size(), 3u + 69u);
  EXPECT_EQ(list[0].ID, "mine");
  EXPECT_EQ(list[1].Content, "Changed by the user.");
  EXPECT_FALSE(list[2].Enabled);
  EXPECT_EQ(list[3].ID, "leonida");
  EXPECT_TRUE(fileText().starts_with("{\n  \"entries\": ["));
  loadKnowledge();
  // Still 72: the second merge finds nothing to add, so starts do not pile up copies.
  EXPECT_EQ(knowledgeList().size(), 72u);
}

TEST_F(KnowledgeStore, ADeletedBuiltInStaysDeletedAndRestoringBringsItBack) {
  loadKnowledge();
  auto list = knowledgeList();
  std::erase_if(list, [](const Knowledge& k) { return k.ID == "gators" || k.ID == "drugs"; });
  list.push_back(entry("mine", "A user's entry."));
  ASSERT_TRUE(saveKnowledge(list));
  // Nobody names the deleted entries to the store. The save works them out by comparing the list
  // it gets with the built-ins.
  EXPECT_EQ(removedBuiltins(), (std::vector<std::string>{"gators", "drugs"}));
  // The next start.
  loadKnowledge();
  // 70 less the two deleted, plus the user's own. Without the removed list in the file, this start
  // would have taken the two for missing and added them.
  EXPECT_EQ(knowledgeList().size(), 69u);
  EXPECT_FALSE(byId(knowledgeList(), "gators"));
  EXPECT_TRUE(fileText().find("\"removed_builtin\": [\n    \"gators\",\n    \"drugs\"\n  ]") != std::string::npos);

  // Saving a list that has one of them again takes it off the removed list.
  list = knowledgeList();
  // Taken by position, so the next line makes sure that it is still the entry meant.
  list.push_back(defaultKnowledge()[6]);
  ASSERT_EQ(list.back().ID, "gators");
  ASSERT_TRUE(saveKnowledge(list));
  EXPECT_EQ(removedBuiltins(), (std::vector<std::string>{"drugs"}));

  // Restoring without reset adds what is missing; with reset it also puts back every built-in.
  list = knowledgeList();
  ASSERT_NE(byId(list, "g_cop"), nullptr);
  for (auto& k : list)
    if (k.ID == "g_cop") k.Content = "A user's cop.";
  ASSERT_TRUE(saveKnowledge(list));
  // The result is the number of entries put back: "drugs" alone was missing, and the edited
  // "g_cop" is present and therefore left as the user wrote it.
  EXPECT_EQ(restoreKnowledgeDefaults(false), 1u);
  EXPECT_TRUE(removedBuiltins().empty());
  EXPECT_EQ(byId(knowledgeList(), "g_cop")->Content, "A user's cop.");
  EXPECT_EQ(restoreKnowledgeDefaults(false), 0u);
  // With reset all 70 are counted, changed or not. The user's entry is no built-in and survives,
  // which gives 71.
  EXPECT_EQ(restoreKnowledgeDefaults(true), 70u);
  auto restored = knowledgeList();
  EXPECT_EQ(restored.size(), 71u);
  EXPECT_EQ(byId(restored, "g_cop")->Content, byId(defaultKnowledge(), "g_cop")->Content);
  EXPECT_EQ(byId(restored, "mine")->Content, "A user's entry.");
}

TEST_F(KnowledgeStore, SavingChecksEveryEntryAndChangesNothingOnAFailure) {
  loadKnowledge();
  const auto before = toJson(knowledgeList());
  struct Row {
    std::vector<Knowledge> entries;
    std::string error;
  };
  Knowledge badCondition = entry("cond", "x");
  badCondition.Condition = "npc.name ==";
  // Ids are compared after trimming, so "a" and " a\t" clash. A tab inside an id is kept, and the
  // message shows it escaped.
  std::vector<Row> rows = {
      {{entry("a", "x"), entry("  ", "y")}, "an entry has no id"},
      {{entry("a", "x"), entry(" a\t", "y")}, "two entries are called \"a\""},
      {{entry("tab\there", "x"), entry("tab\there", "y")}, "two entries are called \"tab\\there\""},
  };
  for (const auto& r : rows) {
    auto saved = saveKnowledge(r.entries);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, r.error);
  }
  auto saved = saveKnowledge({badCondition});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().message.starts_with("cond: condition: ")) << saved.error().message;
  // Something must follow the prefix: the reason why the condition did not parse.
  EXPECT_GT(saved.error().message.size(), std::string("cond: condition: ").size());
  // Each refused list held an entry other than the stored ones, so a partial save would show in
  // this comparison.
  EXPECT_EQ(toJson(knowledgeList()), before);

  ASSERT_TRUE(saveKnowledge({entry("  spaced  ", "x")}));
  EXPECT_EQ(knowledgeList().at(0).ID, "spaced");
  // A save replaces the whole list. One entry without any built-in therefore marks all 70 as
  // removed.
  EXPECT_EQ(removedBuiltins().size(), 70u);
}

TEST_F(KnowledgeStore, AFileThatReadsInNeitherFormIsKeptAside) {
  // The entries are an object where a list is needed, but the removed list beside them is sound
  // and is still honoured.
  const std::string damaged = R"({"entries": {"not": "a list"}, "removed_builtin": ["gators"]})";
  writeFile(damaged);
  loadKnowledge();
  auto copies = damagedCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(platform::readWholeFile(copies[0]), damaged);
  EXPECT_EQ(logged("could not be read"), 1);
  // The built-ins, less the one the damaged file had removed.
  EXPECT_EQ(knowledgeList().size(), 69u);
  EXPECT_EQ(removedBuiltins(), (std::vector<std::string>{"gators"}));
  EXPECT_TRUE(fileText().starts_with("{\n  \"entries\": ["));

  // A second damage keeps its own copy.
  writeFile("[{\"id\": 5}]");
  loadKnowledge();
  EXPECT_EQ(damagedCopies().size(), 2u);
  // All 70 again: this text carried no removed list, so "gators" comes back.
  EXPECT_EQ(knowledgeList().size(), 70u);
  writeFile("not json at all");
  loadKnowledge();
  // The three loads follow each other closely, and still each copy needs a name of its own or it
  // would overwrite an earlier one.
  EXPECT_EQ(damagedCopies().size(), 3u);
}

TEST_F(KnowledgeStore, TheTwoEarlierTextsAreUpgradedAndUserTextsKept) {
  auto defaults = defaultKnowledge();
  Knowledge newMoney = *byId(defaults, "g_new_money");
  Knowledge oldMoney = *byId(defaults, "g_old_money");
  // The upgrade goes by the text, not the id. This entry holds the earlier wording and gets the
  // new one; the other has the same kind of id but words of its own, and keeps them.
  newMoney.Content = std::string(*earlierBuiltinContent("g_new_money"));
  oldMoney.Content = "The user's own words.";
  Json file = {{"entries", {toJson(newMoney), toJson(oldMoney)}}, {"removed_builtin", nullptr}};
  writeFile(dumpJson(file, 2));
  loadKnowledge();
  auto list = knowledgeList();
  EXPECT_EQ(byId(list, "g_new_money")->Content, byId(defaults, "g_new_money")->Content);
  EXPECT_EQ(byId(list, "g_old_money")->Content, "The user's own words.");
}

TEST_F(KnowledgeStore, AConditionThatDoesNotParseIsLoggedOnceAtLoad) {
  Knowledge k = entry("odd", "Odd.");
  k.Condition = "npc.name ==";
  Json file = {{"entries", {toJson(k)}}, {"removed_builtin", nullptr}};
  writeFile(dumpJson(file, 2));
  // Loading is milder than saving: a save refuses such a condition, while a load logs it and keeps
  // the entry, so the user's text is not lost.
  loadKnowledge();
  EXPECT_EQ(logged("knowledge.json: odd: condition: "), 1);
  // The entry is still in the list, or the lookup would give null, but it does not match.
  EXPECT_FALSE(byId(knowledgeList(), "odd")->matches("", "", "", "", ""));
}

}  // namespace
}  // namespace corvane::memory::test
