// The overview route: error rows from failed calls and the log, the newest calls, the screen
// description's age, and the keys gathered from their owners; it and the state polled for what changed.
#include "program/web/dashboard_overview_routes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "platform/capture.h"
#include "program/ai/scene.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/templates/prompts.h"
#include "program/web/entity_tag.h"
#include "tests/program/web/dashboard_fixture.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/build_paths.h"
#include "tests/support/test_clock.h"

namespace corvane::web {
namespace {

ai::CallPtr makeCall(std::int64_t id, std::string error) {
  auto call = std::make_shared<ai::AICall>();
  call->ID = id;
  call->Time = timeNow();
  call->Role = "default";
  call->Error = std::move(error);
  call->Response = "fine";
  return call;
}

std::vector<std::int64_t> idsOf(const Json& rows) {
  std::vector<std::int64_t> out;
  for (const auto& row : rows)
    if (row.contains("id")) out.push_back(row["id"]);
  return out;
}

TEST(OverviewCalls, FailedCallsFirstThenLogLinesUpToTwelve) {
  std::vector<ai::CallPtr> calls;
  for (int i = 1; i <= 5; ++i) calls.push_back(makeCall(i, ""));
  for (int i = 6; i <= 25; ++i) calls.push_back(makeCall(i, "timeout"));
  calls.push_back(makeCall(26, ""));
  std::vector<std::string> log = {
      "10:00:00 Provider FAILED twice", "10:00:01 all is well",  "10:00:02 an Error here", "10:00:03 save failed: disk",
      "10:00:04 ERRORS everywhere",     "10:00:05 failed again", "10:00:06 nothing"};
  OverviewCalls out = overviewCalls(calls, log);
  ASSERT_EQ(out.errors.size(), 12u);
  std::vector<std::int64_t> failed = {25, 24, 23, 22, 21, 20, 19, 18};
  EXPECT_EQ(idsOf(out.errors), failed);
  EXPECT_EQ(out.errors[8], (Json{{"time", "10:00:05"}, {"role", "log"}, {"error", "failed again"}}));
  EXPECT_EQ(out.errors[11]["error"], "an Error here");
  std::vector<std::int64_t> recent;
  for (int i = 26; i > 12; --i) recent.push_back(i);
  EXPECT_EQ(idsOf(out.recent), recent);
  EXPECT_EQ(out.recent[1]["error"], "timeout");
  EXPECT_EQ(out.recent[0]["response"], "fine");

  OverviewCalls none = overviewCalls({}, {"10:00:00 quiet"});
  EXPECT_EQ(none.errors, Json::array());
  EXPECT_EQ(none.recent, Json::array());
}

using test::Answer;
using DashboardOverview = test::DashboardTest;

TEST_F(DashboardOverview, GathersEveryKeyFromItsOwner) {
  updateConfig([](Config& c) {
    c.PromptCaching = false;
    c.TTSEngine = "piper";
    c.STTProvider = "openai";
  });
  Answer a = call("GET", "/api/fw/overview");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.json.size(), 15u);
  EXPECT_EQ(a.json["caching"], false);
  EXPECT_EQ(a.json["tts"], "piper");
  EXPECT_EQ(a.json["stt"], "openai");
  EXPECT_EQ(a.json["ruruzuvad"], (Json{{"text", ""}, {"age_s", 9223372036}, {"has_image", false}}));
  EXPECT_EQ(a.json["counts"]["prompts"], templates::promptList().size());
  // One for each switch that a new configuration gets from the installed actions' built-ins.
  EXPECT_GT(a.json["counts"]["actions"], 0);
  EXPECT_EQ(a.json["counts"]["actions"], defaultConfig().Actions.size());
  EXPECT_EQ(a.json["recent"], Json::array());
  EXPECT_EQ(a.json["tokens"], (Json{{"in", 0}, {"out", 0}, {"cached", 0}, {"cost", 0.0}}));
  EXPECT_TRUE(a.json["memory"].is_object());
  EXPECT_EQ(a.json["state"]["tts"], "Piper (free, local)");

  // One description of the screen through the vision role and the model test server, read 42.9 s later.
  updateConfig([](Config& c) { c.Roles["vision"] = Role{"openai", {{"gpt-vision", 0}}, 0, 0, "", 0}; });
  DashboardHold hold;
  Program::current().setGamePid(4242);
  platform::setCaptureFile(corvane::test::testsRoot() / "program/ai/fixtures/street.png");
  server_.setScript({{"rules", Json::array({{{"reply", "a rainy street"}}})}});
  auto described = ai::describeSceneOnce();
  platform::setCaptureFile({});
  Program::current().setGamePid(0);
  ASSERT_TRUE(described) << described.error().message;
  ManualClock later(clock().now() + std::chrono::milliseconds(42'900));
  setClock(&later);
  Json scene = call("GET", "/api/fw/overview").json["ruruzuvad"];
  setClock(nullptr);
  EXPECT_EQ(scene["text"], "a rainy street");
  EXPECT_EQ(scene["has_image"], true);
  EXPECT_GE(scene["age_s"].get<std::int64_t>(), 42);
  EXPECT_LT(scene["age_s"].get<std::int64_t>(), 600);
}

// The status line's and the overview's answers polled as the page polls them while the game runs, over
// real HTTP: the whole answer once, 304 while nothing changed, then only what changed, which made into
// the copy held gives the answer itself; a version the program no longer knows gets the whole again.
class PolledAnswers : public test::DashboardTest {
 protected:
  void SetUp() override {
    setClock(&corvane::test::testClock());
    DashboardTest::SetUp();
    site_ = std::make_unique<test::Site>();
  }
  void TearDown() override {
    site_.reset();
    DashboardTest::TearDown();
    setClock(nullptr);
  }
  corvane::test::HttpAnswer poll(const std::string& path, const std::string& held) {
    std::vector<std::string> headers;
    if (!held.empty()) headers.push_back("If-None-Match: " + held);
    return http_.call("GET", site_->url(path + "?changes=1"), "", headers);
  }
  corvane::test::HttpAnswer plain(const std::string& path) { return http_.call("GET", site_->url(path)); }
  // The same three people around the player, as every snapshot of a game going on.
  static void gameGoesOn() {
    corvane::test::SnapshotLine line;
    line.player(corvane::test::SnapPlayer().at(100, 200, 30));
    for (int n = 1; n <= 3; ++n) {
      std::string id = "0000000200000001000000000000100" + std::to_string(n);
      line.person(corvane::test::SnapPerson(id).human().at(100 + n, 200, 30));
    }
    snap(line);
  }
  // Until the program's work that a step set off is parked: it changes the counts the state shows.
  void settle() { EXPECT_TRUE(corvane::test::waitBackgroundQuiet(*program_, corvane::test::testClock())); }

  std::unique_ptr<test::Site> site_;
  corvane::test::HttpSession http_;
};

TEST_F(PolledAnswers, WholeOnceThenNothingOrWhatChanged) {
  const struct {
    std::string path;
    std::string state;  // where the state map is in the answer
  } cases[] = {{"/api/fw/overview", "/state"}, {"/api/state", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    updateConfig([](Config& config) { config.AIOn = true; });
    gameGoesOn();
    (void)plain(c.path);  // the people of the snapshot get their records
    settle();
    auto first = poll(c.path, "");
    ASSERT_EQ(first.status, 200) << first.body;
    Json whole = Json::parse(first.body);
    EXPECT_EQ(whole["full"], true);
    std::string tag = whole["etag"];
    EXPECT_EQ(first.header("etag"), tag);
    auto plainFirst = plain(c.path);
    EXPECT_EQ(plainFirst.header("etag"), tag) << "one version, one tag, in either form";
    Json held = whole["answer"];
    EXPECT_EQ(held, Json::parse(plainFirst.body));

    auto same = poll(c.path, tag);
    EXPECT_EQ(same.status, 304);
    EXPECT_EQ(same.body, "");
    EXPECT_EQ(same.header("etag"), tag);

    // The game goes on (its snapshot 2 s old when polled) and the AI is switched off on the page.
    gameGoesOn();
    corvane::test::testClock().advance(std::chrono::seconds(2));
    ASSERT_EQ(call("POST", "/api/settings", R"({"ai_on":false})").status, 200);
    settle();
    auto changed = poll(c.path, tag);
    ASSERT_EQ(changed.status, 200);
    Json delta = Json::parse(changed.body);
    EXPECT_EQ(delta["full"], false);
    EXPECT_EQ(delta["base"], tag);
    EXPECT_EQ(changed.header("etag"), delta["etag"]);
    std::set<std::string> paths;
    for (const auto& op : delta["changes"]) paths.insert(op["path"].get<std::string>());
    EXPECT_TRUE(paths.contains(c.state + "/ai_on") && paths.contains(c.state + "/world/age_ms")) << delta.dump();
    auto now = plain(c.path);
    EXPECT_EQ(now.header("etag"), delta["etag"]);
    EXPECT_EQ(held.patch(delta["changes"]), Json::parse(now.body));
    EXPECT_LT(changed.body.size() * 4, now.body.size()) << "what changed, not the whole: " << changed.body;

    // A page still holding the first version (its poll overtaken by another) gets the changes from it.
    corvane::test::testClock().advance(std::chrono::seconds(1));
    settle();
    Json fromFirst = Json::parse(poll(c.path, tag).body);
    EXPECT_EQ(fromFirst["base"], tag);
    auto later = plain(c.path);
    EXPECT_EQ(later.header("etag"), fromFirst["etag"]);
    EXPECT_EQ(held.patch(fromFirst["changes"]), Json::parse(later.body));

    // A version this program never handed out (a page from before a restart) gets the whole answer.
    Json stranger = Json::parse(poll(c.path, "\"b-0000000000000000\"").body);
    EXPECT_EQ(stranger["full"], true);
    EXPECT_EQ(stranger["answer"], Json::parse(later.body));
    // The plain form stays the answer itself, a 304 alone for the version held.
    auto again = http_.call("GET", site_->url(c.path), "", {"If-None-Match: " + stranger["etag"].get<std::string>()});
    EXPECT_EQ(again.status, 304);
  }
}

}  // namespace
}  // namespace corvane::web
