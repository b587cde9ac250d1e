// The per-person field routes over a real loopback connection (libcurl): define, list, set with clamp
// and rounding, minimum lines and force, delete, unknown people, and the loopback rules.
#include <gtest/gtest.h>

#include "program/events/trigger_meta.h"
#include "program/npcs/npcstore.h"
#include "tests/program/events/events_fixture.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/server_fixture.h"

namespace corvane::web {
namespace {

using corvane::test::httpCall;
using corvane::test::SnapPerson;
using corvane::test::SnapshotLine;

// The site starts after the base set-up and the first snapshot, and goes down before the base's
// tear-down, so no request can be served while the state beneath it is being built or removed.
class MetaRoutes : public events::test::EventsTest {
 protected:
  void SetUp() override {
    EventsTest::SetUp();
    snap(SnapshotLine().person(SnapPerson(events::test::entity(1)).human()));
    site_ = std::make_unique<test::Site>();
  }
  void TearDown() override {
    site_.reset();
    EventsTest::TearDown();
  }
  // The headers come by value so that the content type can be appended to the caller's own, such
  // as the Origin and Host lines of the last test.
  corvane::test::HttpAnswer post(const std::string& path, const Json& body, std::vector<std::string> headers = {}) {
    headers.push_back("Content-Type: application/json");
    return httpCall("POST", site_->url(path), body.dump(), headers);
  }
  std::unique_ptr<test::Site> site_;
};

// Follows one field through its life on one person. The steps build on each other: what is defined
// here is listed, set, read back and then deleted.
TEST_F(MetaRoutes, DefineSetReadAndDelete) {
  const std::string id = events::test::entity(1);
  // The plug-in name is trimmed and lower-cased before it is stored: "Drunk " with key "level" is
  // answered, and later addressed, as "drunk.level".
  auto defined = post("/api/fw/meta/define", {{"plugin", "Drunk "},
                                              {"key", "level"},
                                              {"type", "number"},
                                              {"default", 0},
                                              {"min", 0},
                                              {"max", 100},
                                              {"min_lines", 3}});
  EXPECT_EQ(defined.status, 200);
  EXPECT_EQ(Json::parse(defined.body), (Json{{"ok", true}, {"field", "drunk.level"}}));
  // The dot joins plug-in and key in a field's full name, so neither part may hold one; "a.b"
  // would make the split ambiguous.
  EXPECT_EQ(Json::parse(post("/api/fw/meta/define", {{"plugin", "a.b"}, {"key", "k"}}).body),
            (Json{{"error", "plugin and key are needed, without dots or spaces"}}));
  EXPECT_EQ(httpCall("POST", site_->url("/api/fw/meta/define"), "{not json", {"Content-Type: application/json"}).status,
            400);

  auto defs = Json::parse(httpCall("GET", site_->url("/api/fw/meta/defs")).body);
  ASSERT_EQ(defs.size(), 1u);
  // The comparison takes the whole object, so it also pins down what is left out: the maximum
  // appears, while the minimum of 0 that was sent does not.
  EXPECT_EQ(defs[0], (Json{{"plugin", "drunk"},
                           {"key", "level"},
                           {"type", "number"},
                           {"default", 0},
                           {"max", 100.0},
                           {"min_lines", 3}}));

  struct Step {
    Json body;
    int status;
    Json answer;  // the whole answer, or {"error": ...}
  };
  const std::string name = npcs::npcName(id);
  // The steps share one field and run in order. 140 is first held back by the three-line minimum,
  // then forced and clamped to 100; the text "12.346" is read as a number and rounded to 12.35.
  // The two refusals at the end must leave that value standing, as the listing below checks.
  const Step steps[] = {
      {{{"id", id}, {"plugin", "Drunk"}, {"key", "level"}, {"value", 140}},
       400,
       {{"error", name + " hasn't said 3 line(s) yet"}}},
      {{{"id", id}, {"plugin", "Drunk"}, {"key", "level"}, {"value", 140}, {"force", true}},
       200,
       {{"ok", true}, {"field", "drunk.level"}, {"value", 100.0}}},
      {{{"id", id}, {"field", "drunk.level"}, {"value", "12.346"}, {"force", true}},
       200,
       {{"ok", true}, {"field", "drunk.level"}, {"value", 12.35}}},
      {{{"id", id}, {"field", "drunk.other"}, {"value", 1}},
       400,
       {{"error", "no field drunk.other (define it first)"}}},
      {{{"id", "ghost"}, {"field", "drunk.level"}, {"value", 1}}, 400, {{"error", "no NPC ghost"}}},
  };
  for (const auto& s : steps) {
    auto answer = post("/api/fw/npc/meta", s.body);
    EXPECT_EQ(answer.status, s.status) << s.body;
    EXPECT_EQ(Json::parse(answer.body), s.answer) << s.body;
  }
  auto list = Json::parse(httpCall("GET", site_->url("/api/fw/npc/meta?id=" + id)).body);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["value"], 12.35);
  EXPECT_EQ(list[0]["set"], true);

  std::vector<std::string> changed;
  // Registered only now, so the earlier sets are not recorded and the list can hold no more than
  // the deletion's own notice, which carries the person's id.
  events::metaOnChange("drunk.level", [&](const std::string& key) { changed.push_back(key); });
  // A delete outranks a value sent along with it: the 5 is dropped and the answer carries null.
  auto removed = post("/api/fw/npc/meta", {{"id", id}, {"field", "drunk.level"}, {"value", 5}, {"delete", true}});
  EXPECT_EQ(Json::parse(removed.body), (Json{{"ok", true}, {"field", "drunk.level"}, {"value", nullptr}}));
  EXPECT_EQ(changed, std::vector<std::string>{id});
  EXPECT_FALSE(npcs::npcSnapshot(id).Meta.contains("drunk.level"));

  // Reading an unknown person gives 404, whereas setting a field on one gave 400 with a different
  // text.
  auto unknown = httpCall("GET", site_->url("/api/fw/npc/meta?id=nobody"));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(Json::parse(unknown.body), (Json{{"error", "no such NPC"}}));
}

TEST_F(MetaRoutes, ChangesFromAnotherSiteAreRefused) {
  const std::string id = events::test::entity(1);
  // This define goes through the same helper without foreign headers and succeeds, so the 403s
  // below come from the added header alone.
  ASSERT_EQ(post("/api/fw/meta/define", {{"plugin", "drunk"}, {"key", "level"}}).status, 200);
  auto foreign = post("/api/fw/npc/meta", {{"id", id}, {"field", "drunk.level"}, {"value", 5}, {"force", true}},
                      {"Origin: http://evil.example"});
  EXPECT_EQ(foreign.status, 403);
  // The connection still goes to the loopback port; the name in the Host header is enough to have
  // the request refused.
  auto rebound = post("/api/fw/npc/meta", {{"id", id}, {"field", "drunk.level"}, {"value", 5}, {"force", true}},
                      {"Host: evil.example"});
  EXPECT_EQ(rebound.status, 403);
  // The status alone would not show that nothing was written, so the stored fields are checked
  // after both refusals.
  EXPECT_FALSE(npcs::npcSnapshot(id).Meta.contains("drunk.level"));
}

}  // namespace
}  // namespace corvane::web
