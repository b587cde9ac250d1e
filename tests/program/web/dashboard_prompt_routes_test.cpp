// The prompt editor's routes and the template snippet test: names and parse errors refused, resets,
// and previews for a person nearby or with example values.
#include "program/web/dashboard_prompt_routes.h"

#include <gtest/gtest.h>

#include "program/memory/memory_store.h"
#include "program/templates/prompts.h"
#include "tests/program/web/dashboard_fixture.h"

namespace corvane::web {
namespace {

using corvane::test::SnapPerson;
using corvane::test::SnapPlayer;
using corvane::test::SnapshotLine;
using test::Answer;

class DashboardPrompts : public test::DashboardTest {
 protected:
  void SetUp() override {
    DashboardTest::SetUp();
    updateConfig([](Config& c) { c.PlayerName = "Vic"; });
  }
  void snapRosa() {
    snap(SnapshotLine()
             .player(SnapPlayer().id("P1").at(0, 0, 0))
             .person(SnapPerson("AAAA0000000000000000000000000009").at(9, 0, 0).human().dead())
             .person(SnapPerson("AAAA0000000000000000000000000001").at(3, 0, 0).human()));
  }
  static Json post(std::string name, std::string body = {}, std::string npc = {}) {
    return Json{{"name", name}, {"body", body}, {"npc", npc}};
  }
};

TEST_F(DashboardPrompts, SaveCleansTheNameAndRefusesBadNamesAndTemplates) {
  Answer saved = call("POST", "/api/fw/prompt", post("extra/greeting.prompt", "Hello {{ name }}").dump());
  EXPECT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(corvane::test::readFile(templates::promptPath("extra/greeting")), "Hello {{ name }}\n");

  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {post("bad name", "x").dump(), "prompt names use letters, digits, _ and - (folders with /)"},
      {post("extra/greeting", "{% if x %}unclosed").dump(), "line 1"},
      {R"({"name": 5})", "bad request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Answer a = call("POST", "/api/fw/prompt", c.body);
    EXPECT_EQ(a.status, 400);
    EXPECT_NE(a.json["error"].get<std::string>().find(c.error), std::string::npos) << a.body;
  }
  EXPECT_EQ(corvane::test::readFile(templates::promptPath("extra/greeting")), "Hello {{ name }}\n");

  Json rows = call("GET", "/api/fw/prompts").json;
  Json mine, reaction;
  for (const auto& row : rows) {
    if (row["name"] == "extra/greeting") mine = row;
    if (row["name"] == "reaction") reaction = row;
  }
  EXPECT_EQ(mine["text"], "Hello {{ name }}");
  EXPECT_EQ(mine["default"], "");
  EXPECT_EQ(mine["has_default"], false);
  EXPECT_EQ(reaction["text"], reaction["default"]);
  EXPECT_FALSE(reaction["default"].get<std::string>().empty());
}

TEST_F(DashboardPrompts, ResetGivesTheDefaultBackOrDeletesACustomPrompt) {
  std::string fallback(*templates::defaultPrompt("reaction"));
  ASSERT_EQ(call("POST", "/api/fw/prompt", post("reaction", "edited").dump()).status, 200);
  for (int i = 0; i < 2; ++i) {
    Answer a = call("POST", "/api/fw/prompt/reset", R"({"name":"reaction"})");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.json["body"], fallback);
  }
  ASSERT_EQ(call("POST", "/api/fw/prompt", post("mine", "custom").dump()).status, 200);
  EXPECT_EQ(call("POST", "/api/fw/prompt/reset", R"({"name":"mine"})").json["body"], "");
  Answer again = call("POST", "/api/fw/prompt/reset", R"({"name":"mine"})");
  EXPECT_EQ(again.status, 400);
  Answer empty = call("POST", "/api/fw/prompt/reset", "not json");
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(empty.json["error"], "bad prompt name \"\"");
}

TEST_F(DashboardPrompts, WithNobodyNearbyThePreviewUsesExampleValues) {
  Answer a = call("POST", "/api/fw/prompt/preview", post("x", "{{ name }} / {{ target_name }} / {{ trigger }}").dump());
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.json,
            (Json{{"messages", Json::array({Json{{"role", "user"}, {"content", "Example NPC / Vic / (example)"}}})},
                  {"note", "No NPC nearby: rendered with example values."}}));
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {post("").dump(), "bad prompt name \"\""},
      {post("nothing_here").dump(), "no prompt \"nothing_here\""},
      {post("x", "{{ 1 + }}").dump(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Answer bad = call("POST", "/api/fw/prompt/preview", c.body);
    EXPECT_EQ(bad.status, 400);
    EXPECT_NE(bad.json["error"].get<std::string>().find(c.error), std::string::npos) << bad.body;
  }
}

TEST_F(DashboardPrompts, APersonNearbyIsThePreviewsSubject) {
  snapRosa();
  Answer a = call("POST", "/api/fw/prompt/preview", post("x", "{{ npc_id }} for {{ target_name }}").dump());
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.json["messages"][0]["content"], "AAAA0000000000000000000000000001 for Vic");
  EXPECT_FALSE(a.json["npc"].get<std::string>().empty());
  EXPECT_FALSE(a.json.contains("note"));

  ASSERT_TRUE(memory::storeMemory("AAAA0000000000000000000000000001", "saw the crash on Ocean Drive", 0.9, "shock", {},
                                  "manual", {}));
  Answer remembered = call("POST", "/api/fw/prompt/preview",
                           post("x", "{{ persistent_memories | join(';') }} / {{ recalled | length }}").dump());
  EXPECT_EQ(remembered.json["messages"][0]["content"], "saw the crash on Ocean Drive / 1") << remembered.body;

  // A dialogue prompt without an edited body previews the whole request the dialogue engine builds.
  Answer full = call("POST", "/api/fw/prompt/preview", post("dialogue_system").dump());
  ASSERT_EQ(full.status, 200) << full.body;
  ASSERT_GE(full.json["messages"].size(), 2u) << full.body;
  EXPECT_EQ(full.json["messages"][0]["role"], "system");
  EXPECT_EQ(full.json["messages"][0]["cache"], true) << full.body;
  EXPECT_NE(full.json["messages"][0]["content"].get<std::string>().find("- saw the crash on Ocean Drive"),
            std::string::npos)
      << full.body;
  EXPECT_EQ(full.json["messages"].back()["role"], "user");
  EXPECT_EQ(full.json["note"], "The full dialogue request in Glenmoor cache order ([cache] = cached prefix).");
  Answer edited = call("POST", "/api/fw/prompt/preview", post("dialogue_system", "just {{ name }}").dump());
  EXPECT_EQ(edited.json["messages"].size(), 1u);
  EXPECT_FALSE(edited.json.contains("note"));
}

TEST_F(DashboardPrompts, DecoratorTestRendersWithThePlayerAndAPerson) {
  Answer alone = call("POST", "/api/fw/decorators/test", R"({"template":"{{ player.name }}","npc":""})");
  EXPECT_EQ(alone.status, 200) << alone.body;
  EXPECT_EQ(alone.json["text"], "Vic");
  const std::string asksForNpc = R"({"template":"{{ npc is defined }}"})";
  EXPECT_EQ(call("POST", "/api/fw/decorators/test", asksForNpc).json["text"], "false");
  snapRosa();
  Answer near = call("POST", "/api/fw/decorators/test", asksForNpc);
  EXPECT_EQ(near.json["text"], "true") << near.body;
  EXPECT_EQ(call("POST", "/api/fw/decorators/test", R"({"template":"{% for %}"})").status, 400);
}

}  // namespace
}  // namespace corvane::web
