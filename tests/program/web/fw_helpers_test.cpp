// What the framework pages share: the display lines of eligibility rules, the YAML file name rule, the
// nearest living humans, the preview variables of a person nobody knows, and the registrar that puts
// every framework route into the table once.
#include "program/web/fw_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "program/actions/rules.h"
#include "program/base/log.h"
#include "program/web/dashboard_prompt_routes.h"
#include "program/web/modapi/fw_routes.h"
#include "tests/program/web/dashboard_fixture.h"

namespace corvane::web {
namespace {

using actions::Condition;
using actions::EligibilityRule;
using corvane::test::SnapPerson;
using corvane::test::SnapPlayer;
using corvane::test::SnapshotLine;

// Covers how a condition is written out, how the conditions of one rule are joined, and which
// rules are left out.
TEST(RuleText, ShowsEachRequiredRuleAsOneLine) {
  // The fields are the name, the arguments, the operator and the expected value. An empty operator
  // with a null value leaves just the name and its arguments.
  const Condition armed{"is_armed", {"currentActor"}, "", nullptr};
  // Arguments of mixed types are joined by commas and the text "no" is shown without quotes:
  // is_police(speaker, 3, true) != no.
  const Condition police{"is_police", {"speaker", 3, true}, "!=", "no"};
  // No arguments still gives the brackets: hour_of_day() >= 20.
  const Condition hour{"hour_of_day", {}, ">=", 20};
  const Condition empty{"items", {"currentActor"}, "is_empty", nullptr};
  // The short form fills in currentActor where a condition names no argument. Only "or", in either
  // case, joins with OR; an empty joint and "XOR" both read as AND. Rules that are not required
  // give no line, so a list holding only such rules gives the same empty result as no rules.
  struct Case {
    const char* what;
    std::vector<EligibilityRule> rules;
    std::vector<std::string> lines;
  } cases[] = {
      {"the short rule form",
       actions::parseRuleDSL("is_follower == false; is_police == false"),
       {"is_follower(currentActor) == false", "is_police(currentActor) == false"}},
      {"an \"or\" rule in lower case",
       {{{armed, hour}, "or", true}},
       {"is_armed(currentActor) OR hour_of_day() >= 20"}},
      {"any other joint",
       {{{armed, hour}, "", true}, {{armed, police}, "XOR", true}},
       {"is_armed(currentActor) AND hour_of_day() >= 20",
        "is_armed(currentActor) AND is_police(speaker, 3, true) != no"}},
      {"no operator and no expected value", {{{armed}, "", true}}, {"is_armed(currentActor)"}},
      {"an operator without an expected value", {{{empty}, "", true}}, {"items(currentActor) is_empty"}},
      {"a rule that is not required", {{{armed}, "", false}, {{hour}, "", true}}, {"hour_of_day() >= 20"}},
      {"only a rule that is not required", {{{armed}, "", false}}, {}},
      {"no rules", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ruleText(c.rules), c.lines) << c.what;
}

TEST(YamlFileName, TakesPlainNamesEndingInYamlOnly) {
  // Letters, digits, spaces, dots, dashes and underscores may come before the ending. "..yaml"
  // passes because one dot is left as the name once ".yaml" is taken off.
  for (const char* good : {"Follow.yaml", "my action-2_b.v1.yaml", "with space.yaml", "..yaml"})
    EXPECT_TRUE(yamlFileName(good)) << good;
  // Refused are an empty name, nothing before the ending, slashes of either kind, a colon, a tab,
  // a letter outside ASCII, and any ending but a lower-case ".yaml" at the very end.
  for (const char* bad : {"", ".yaml", "sub/Follow.yaml", "..\\Follow.yaml", "../Follow.yaml", "..", "Follow.yml",
                          "Follow.yaml.txt", "Follow.YAML", "Fölge.yaml", "tab\t.yaml", "C:Follow.yaml"})
    EXPECT_FALSE(yamlFileName(bad)) << bad;
}

class FwHelpers : public test::DashboardTest {};

TEST_F(FwHelpers, TheNearestAreLivingHumansOnly) {
  // Asked before any snapshot exists, which gives an empty list and not a failure.
  EXPECT_TRUE(nearbyPeople(1).empty()) << "no snapshot yet";
  const SnapPlayer player = SnapPlayer().id("P").at(0, 0, 0);
  const SnapPerson dead = SnapPerson("A0000000000000000000000000000001").at(1, 0, 0).human().dead();
  // One is human but dead, the other alive but not human, so each fails just one of the two
  // conditions.
  snap(SnapshotLine().player(player).person(dead).person(
      SnapPerson("A0000000000000000000000000000002").at(2, 0, 0).human(false)));
  EXPECT_TRUE(nearbyPeople(1).empty());
  snap(SnapshotLine()
           .player(player)
           .person(dead)
           .person(SnapPerson("A0000000000000000000000000000003").at(0, 0, 9).human())
           .person(SnapPerson("A0000000000000000000000000000004").at(3, 4, 0).human()));
  // Five are asked for and two qualify: the count is an upper limit, and the dead man at 1 m takes
  // no place.
  auto near = nearbyPeople(5);
  ASSERT_EQ(near.size(), 2u);
  // Height is part of the distance. The point (3, 4, 0) is 5 m away and (0, 0, 9) is 9 m; measured
  // in the plane alone, the second would be 0 m away and come first.
  EXPECT_EQ(near[0].ID, "A0000000000000000000000000000004") << "5 m away in the plane beats 9 m above";
  EXPECT_EQ(nearbyPeople(1).size(), 1u);
}

// A preview must work for an id without a record, with each variable present and given a plain
// default, so that templates find all the names they use.
TEST_F(FwHelpers, APreviewOfSomeoneUnknownHasAllItsKeys) {
  updateConfig([](Config& c) { c.PlayerName = "Vic"; });
  // previewData takes the world by reference and currentWorld() is dereferenced for it, so there
  // has to be a snapshot first, even one without people.
  snap(SnapshotLine().player(SnapPlayer().id("P").at(0, 0, 0)).people());
  PreviewData data = previewData(*currentWorld(), "nobody-at-all", "player");
  std::vector<std::string> keys;
  // Collected in the object's own order, so the comparison below fails on a missing, an extra or a
  // moved key.
  for (auto it = data.variables.begin(); it != data.variables.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"NpcID",
                                            "Name",
                                            "TargetName",
                                            "TargetID",
                                            "Bio",
                                            "Police",
                                            "Combat",
                                            "PersistentMemories",
                                            "Items",
                                            "Cash",
                                            "Bucked",
                                            "PlayerItems",
                                            "World",
                                            "Nearby",
                                            "Events",
                                            "Since",
                                            "Recalled",
                                            "Packages",
                                            "Trigger",
                                            "Emotes",
                                            "EmbeddedActions",
                                            "Actions",
                                            "ActionNames",
                                            "Knowledge",
                                            "Scene"}));
  // The target id "player" is turned into the name set in the config.
  EXPECT_EQ(data.variables["TargetName"], "Vic");
  EXPECT_EQ(data.variables["Combat"], false);
  // A person without a record has a cash of 0, not null.
  EXPECT_EQ(data.variables["Cash"], 0);
  EXPECT_EQ(data.variables["Actions"], "") << "nobody to act";
  // With no trigger given, the preview makes up a line spoken by the target, with the player's
  // name filled in.
  EXPECT_EQ(data.variables["Trigger"], "Vic says to you: \"Hey, what's going on?\"");
}

// Every framework route of the pages goes into the table exactly once, whichever registrar holds it.
TEST_F(FwHelpers, EveryFrameworkRouteIsRegisteredOnce) {
  // The full list of the framework's patterns, method included. A route added to or taken from
  // webV2 has to be changed here too, or the comparison below fails.
  const std::vector<std::string> framework = {"GET /api/fw/overview",
                                              "GET /api/fw/prompts",
                                              "POST /api/fw/prompt",
                                              "POST /api/fw/prompt/reset",
                                              "POST /api/fw/prompt/preview",
                                              "GET /api/fw/assets",
                                              "GET /api/fw/npcs",
                                              "GET /api/fw/npc",
                                              "GET /api/fw/actions",
                                              "POST /api/fw/actions/toggle",
                                              "GET /api/fw/actions/yaml",
                                              "POST /api/fw/actions/save",
                                              "POST /api/fw/actions/delete",
                                              "POST /api/fw/actions/reload",
                                              "POST /api/fw/actions/check",
                                              "POST /api/fw/actions/run",
                                              "GET /api/fw/triggers",
                                              "POST /api/fw/triggers/toggle",
                                              "GET /api/fw/triggers/yaml",
                                              "POST /api/fw/triggers/save",
                                              "POST /api/fw/triggers/delete",
                                              "POST /api/fw/triggers/reload",
                                              "POST /api/fw/triggers/test",
                                              "GET /api/fw/bus",
                                              "POST /api/fw/decorators/test",
                                              "GET /api/fw/packages",
                                              "POST /api/fw/packages/add",
                                              "POST /api/fw/packages/remove",
                                              "GET /api/fw/memory",
                                              "GET /api/fw/memory/npc",
                                              "POST /api/fw/memory/search",
                                              "POST /api/fw/memory/add",
                                              "POST /api/fw/memory/delete",
                                              "POST /api/fw/memory/flush",
                                              "GET /api/fw/scene/items",
                                              "POST /api/fw/knowledge/restore",
                                              "GET /api/fw/lore",
                                              "POST /api/fw/lore/reload",
                                              "GET /api/fw/knowledge/why",
                                              "POST /api/fw/knowledge"};
  // A table holding only what webV2 registers, so a route that came from another registrar would
  // show up as missing.
  Routes own;
  webV2(own);
  auto mine = own.patterns();
  // Sorted copies, because the order of registration is not part of the rule.
  std::vector<std::string> sortedMine = mine, sortedFramework = framework;
  std::sort(sortedMine.begin(), sortedMine.end());
  std::sort(sortedFramework.begin(), sortedFramework.end());
  EXPECT_EQ(sortedMine, sortedFramework);
  auto all = buildRouteTable().patterns();
  // A refused second registration never reaches the table, so this count can show a route that is
  // missing but not one registered twice; the search of the log after it finds those.
  for (const auto& pattern : framework) EXPECT_EQ(std::count(all.begin(), all.end(), pattern), 1) << pattern;
  // The table refuses a second registration of a pattern and logs it.
  for (const auto& line : recentLog()) EXPECT_EQ(line.find("registered twice"), std::string::npos) << line;
}

}  // namespace
}  // namespace corvane::web
