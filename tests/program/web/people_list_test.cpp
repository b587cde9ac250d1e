// The dashboard's people list polled over real HTTP as the page polls it: the whole list once, then 304
// with no body while nobody changed, and only the people that changed (or left) after a change made
// through the program's own paths: the game's snapshot and the dashboard's routes.
#include "program/web/people_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "program/base/clock.h"
#include "program/web/entity_tag.h"
#include "tests/program/web/dashboard_fixture.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/server_fixture.h"

namespace corvane::web {
namespace {

using corvane::test::HttpAnswer;
using corvane::test::HttpSession;
using corvane::test::SnapPerson;
using corvane::test::SnapPlayer;
using corvane::test::SnapshotLine;

std::string entity(int n) { return "0000000200000001000000000000" + std::to_string(1000 + n); }

class PeopleListPolls : public test::DashboardTest {
 protected:
  void SetUp() override {
    setClock(&clock_);
    DashboardTest::SetUp();
    site_ = std::make_unique<test::Site>();
  }
  void TearDown() override {
    site_.reset();
    DashboardTest::TearDown();
    setClock(nullptr);
  }
  // One poll as the page sends it, with the version it holds.
  HttpAnswer poll(const std::string& held, const std::string& query = "?changes=1") {
    std::vector<std::string> headers;
    if (!held.empty()) headers.push_back("If-None-Match: " + held);
    return http_.call("GET", site_->url("/api/fw/npclist" + query), "", headers);
  }
  static std::set<std::string> names(const Json& people) {
    std::set<std::string> out;
    for (const auto& p : people)
      out.insert(p["key"].get<std::string>() + "=" + std::to_string(p["memories"].get<int>()));
    return out;
  }
  static void seen(std::initializer_list<int> people) {
    SnapshotLine line;
    line.player(SnapPlayer().at(100, 200, 30));
    for (int n : people) line.person(SnapPerson(entity(n)).human().at(100 + n, 200, 30));
    snap(line);
  }

  ManualClock clock_;
  std::unique_ptr<test::Site> site_;
  HttpSession http_;
};

TEST_F(PeopleListPolls, NothingWhileNobodyChangesThenOnlyWhatChanged) {
  seen({1, 2});
  HttpAnswer first = poll("");
  ASSERT_EQ(first.status, 200) << first.body;
  Json whole = Json::parse(first.body);
  EXPECT_EQ(whole["full"], true);
  EXPECT_EQ(whole["count"], 2);
  EXPECT_EQ(names(whole["people"]), (std::set<std::string>{entity(1) + "=0", entity(2) + "=0"}));
  std::string tag = whole["etag"];
  EXPECT_EQ(first.header("etag"), tag);

  // The game goes on showing the same two people where they stood: nothing to send.
  clock_.advance(std::chrono::seconds(5));
  HttpAnswer same = poll(tag);
  EXPECT_EQ(same.status, 304);
  EXPECT_EQ(same.body, "");
  EXPECT_EQ(same.header("etag"), tag);
  EXPECT_EQ(same.header("content-length"), "") << "a 304 gives no length of its own";
  EXPECT_EQ(poll(tag, "").status, 304) << "the plain list answers the same way";

  // A change through a dashboard route: the next poll holds that person alone.
  std::string remembered = R"({"key":")" + entity(2) + R"(","memories":["a","b"]})";
  ASSERT_EQ(call("POST", "/api/character/memories", remembered).status, 200);
  HttpAnswer changed = poll(tag);
  ASSERT_EQ(changed.status, 200);
  Json delta = Json::parse(changed.body);
  EXPECT_EQ(delta["full"], false);
  EXPECT_EQ(delta["count"], 2);
  EXPECT_EQ(names(delta["people"]), (std::set<std::string>{entity(2) + "=2"}));
  EXPECT_EQ(delta["seen"], Json::array());
  EXPECT_EQ(delta["removed"], Json::array());
  EXPECT_NE(delta["etag"], tag);
  tag = delta["etag"];
  EXPECT_EQ(poll(tag).status, 304);

  // A newcomer in the game's snapshot, one seen again with it (only when and where: its seen part), and
  // one of the two first people cleared from the store.
  seen({2, 3});
  ASSERT_EQ(call("POST", "/api/fw/npcs/clear", R"({"mode":"keys","keys":[")" + entity(1) + R"("]})").status, 200);
  Json after = Json::parse(poll(tag).body);
  EXPECT_EQ(after["full"], false);
  EXPECT_EQ(after["count"], 2);
  EXPECT_EQ(names(after["people"]), (std::set<std::string>{entity(3) + "=0"}));
  ASSERT_EQ(after["seen"].size(), 1u) << after.dump();
  EXPECT_EQ(after["seen"][0], (Json{{"key", entity(2)},
                                    {"last_seen", "2027-01-15T08:00:05Z"},
                                    {"distance", 2.0},
                                    {"state", "going about their day"}}));
  EXPECT_EQ(after["removed"], Json::array({entity(1)}));

  // A version this program never handed out (a page from before a restart) gets the whole list.
  Json stranger = Json::parse(poll("\"p-0000000000000000\"").body);
  EXPECT_EQ(stranger["full"], true);
  EXPECT_EQ(names(stranger["people"]), (std::set<std::string>{entity(2) + "=2", entity(3) + "=0"}));
  HttpAnswer plain = poll("\"p-0000000000000000\"", "");
  ASSERT_EQ(plain.status, 200);
  EXPECT_EQ(names(Json::parse(plain.body)), (std::set<std::string>{entity(2) + "=2", entity(3) + "=0"}));
}

// Moving is a change the list shows (the distance), so a person walking is sent again, as where they are
// alone; one standing is not. A person whole again when the list is wanted whole.
TEST_F(PeopleListPolls, APersonWalkingIsSentAgain) {
  seen({1, 2});
  std::string tag = Json::parse(poll("").body)["etag"];
  snap(SnapshotLine()
           .player(SnapPlayer().at(100, 200, 30))
           .person(SnapPerson(entity(1)).human().at(101, 200, 30))
           .person(SnapPerson(entity(2)).human().at(110.004, 200, 30)));
  Json delta = Json::parse(poll(tag).body);
  EXPECT_EQ(delta["people"], Json::array());
  ASSERT_EQ(delta["seen"].size(), 1u) << delta.dump();
  EXPECT_EQ(delta["seen"][0]["key"], entity(2));
  EXPECT_DOUBLE_EQ(delta["seen"][0]["distance"].get<double>(), 10) << "to the centimetre";
  Json whole = Json::parse(poll("", "").body);
  ASSERT_EQ(whole.size(), 2u);
  for (const auto& p : whole) {
    EXPECT_DOUBLE_EQ(p["distance"].get<double>(), p["key"] == entity(2) ? 10 : 1) << p.dump();
    EXPECT_EQ(p["memories"], 0) << p.dump();
    EXPECT_TRUE(p.contains("last_seen") && p.contains("state") && p.contains("died_at")) << p.dump();
  }
}

// Every other answer the page polls carries its body's tag: the same answer again is a 304 alone, a changed
// one comes whole; a change itself is never answered 304.
TEST_F(PeopleListPolls, AnyAnswerTheSameAgainIsA304) {
  for (const char* path : {"/api/state", "/api/settings", "/api/fw/overview", "/api/events", "/api/fw/bus"}) {
    HttpAnswer first = http_.call("GET", site_->url(path));
    ASSERT_EQ(first.status, 200) << path;
    ASSERT_TRUE(first.header("etag").starts_with("\"b-")) << path << " " << first.header("etag");
    // The program's own work may still change an answer (the status line counts running tasks): polled
    // until it holds still, each changed answer sent whole.
    HttpAnswer held = first;
    bool notModified = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!notModified && std::chrono::steady_clock::now() < end) {
      HttpAnswer again = http_.call("GET", site_->url(path), "", {"If-None-Match: " + held.header("etag")});
      if (again.status == 304) {
        EXPECT_EQ(again.body, "") << path;
        EXPECT_EQ(again.header("etag"), held.header("etag")) << path;
        notModified = true;
      } else {
        ASSERT_EQ(again.status, 200) << path;
        ASSERT_NE(again.body, held.body) << path << ": the same answer sent whole";
        held = again;
      }
    }
    EXPECT_TRUE(notModified) << path;
    HttpAnswer stranger = http_.call("GET", site_->url(path), "", {"If-None-Match: \"b-0000000000000000\""});
    EXPECT_EQ(stranger.status, 200) << path;
    EXPECT_FALSE(stranger.body.empty()) << path;
  }
  HttpAnswer settings = http_.call("GET", site_->url("/api/settings"));
  bool was = Json::parse(settings.body)["dynamic_bios"];
  std::string tag = settings.header("etag");
  std::string flip = was ? R"({"dynamic_bios":false})" : R"({"dynamic_bios":true})";
  HttpAnswer saved = http_.call("POST", site_->url("/api/settings"), flip, {"If-None-Match: " + tag});
  ASSERT_EQ(saved.status, 200) << saved.body;
  HttpAnswer changed = http_.call("GET", site_->url("/api/settings"), "", {"If-None-Match: " + tag});
  ASSERT_EQ(changed.status, 200);
  EXPECT_EQ(Json::parse(changed.body)["dynamic_bios"], !was);
  EXPECT_NE(changed.header("etag"), tag);
}

TEST(PeopleListTags, IfNoneMatchForms) {
  const struct {
    std::string held;
    bool match;
  } cases[] = {{"\"p-1\"", true}, {"W/\"p-1\"", true}, {"\"p-0\", \"p-1\"", true}, {"*", true}, {"\"p-2\"", false},
               {"p-1", false},    {"", false}};
  for (const auto& c : cases) EXPECT_EQ(tagMatches(c.held, "\"p-1\""), c.match) << c.held;
}

}  // namespace
}  // namespace corvane::web
