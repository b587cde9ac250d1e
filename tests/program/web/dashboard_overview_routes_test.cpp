// The overview route: error rows from failed calls and the log, the newest calls, the screen
// description's age, and the keys gathered from their owners.
#include "program/web/dashboard_overview_routes.h"

#include <gtest/gtest.h>

#include "platform/capture.h"
#include "program/ai/scene.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/templates/prompts.h"
#include "tests/program/web/dashboard_fixture.h"
#include "tests/support/build_paths.h"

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
  std::vector<std::string> log = {"10:00:00 Provider FAILED twice", "10:00:01 all is well",
                                  "10:00:02 an Error here",         "10:00:03 save failed: disk",
                                  "10:00:04 ERRORS everywhere",     "10:00:05 failed again",
                                  "10:00:06 nothing"};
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

}  // namespace
}  // namespace corvane::web
