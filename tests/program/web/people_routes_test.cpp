// The scene routes, and the scene's and the people's prompts as the web area's install wires them to the
// real templates.
#include "program/web/people_routes.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "common/joaat.h"
#include "platform/capture.h"
#include "program/ai/roles.h"
#include "program/ai/scene.h"
#include "program/ai/web_port.h"
#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/npcs/web_port.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/prompts.h"
#include "program/web/install.h"
#include "tests/program/config/test_models.h"
#include "tests/program/web/dashboard_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_folder.h"

namespace corvane::web {
namespace {

// Checks the scene routes and the prompts behind them at two depths. The first fixture sets up a
// program on a temporary folder, fills a route table and dispatches requests straight into it, so
// those tests cover replies, the refusal without a vision model and the rendered prompt text with
// no server between. The second fixture feeds a picture file and a scripted model reply through
// one whole description, then reads back both the request the model got and the state the route
// reports. Settings shared across the process, such as the clock, must be put back before a test
// ends.
class SceneRoutes : public ::testing::Test {
 protected:
  // The folder is set before loadConfig reads from it, so each test starts from the configuration
  // of a new temporary folder.
  void SetUp() override {
    program.setFolder(folder.path());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    install(program);
    templates::loadPrompts();
    sceneRoutes(routes);
  }
  Reply call(std::string method, std::string target) {
    auto request = Request::make(method, target);
    Reply reply;
    routes.dispatch(request, reply);
    return reply;
  }
  Program program;
  corvane::test::TempFolder folder{"scene"};
  Routes routes;
};

TEST_F(SceneRoutes, BeforeAnyDescription) {
  Reply status = call("GET", "/api/ruruzuvad");
  ASSERT_EQ(status.status(), 200);
  Json body = Json::parse(status.body());
  // An age of -1 means there is no description yet; 0 would read as one made just now.
  EXPECT_EQ(body["age_s"], -1);
  EXPECT_EQ(body["has_image"], false);
  EXPECT_EQ(body["description"], "");
  EXPECT_EQ(body["interval"], C()->RuruzuvadInterval);
  // Compared with the role's own answer rather than a fixed value, so this check holds whether or
  // not a vision model is configured.
  EXPECT_EQ(body["usable"], ai::roleUsable("vision"));
  EXPECT_FALSE(body.contains("interval_s"));
  Reply image = call("GET", "/api/ruruzuvad/latest.jpg");
  EXPECT_EQ(image.status(), 404);
  EXPECT_NE(image.body().find("no screenshot yet"), std::string::npos);
}

// Without a usable vision model a capture would come to nothing: the user hears why, and nothing is asked.
// With one, the capture is asked for once however often the button is pressed.
TEST_F(SceneRoutes, DescribeNowNeedsAVisionModel) {
  // The refusal below only means something if the starting configuration has no usable vision
  // model.
  ASSERT_FALSE(ai::roleUsable("vision"));
  Reply refused = call("POST", "/api/ruruzuvad/now");
  EXPECT_EQ(refused.status(), 409);
  EXPECT_NE(refused.body().find("the vision role has no usable model"), std::string::npos) << refused.body();
  updateConfig([](Config& c) {
    // The role finds its provider by the id, so "vision_test" must be the same here and in the
    // role set below.
    c.Providers.push_back(
        corvane::test::chatProvider("vision_test", "Vision", "http://127.0.0.1:9/v1", "sk-vision-0123456789"));
    c.Roles["vision"] = corvane::test::modelRole("vision_test", "vision-model");
  });
  ASSERT_TRUE(ai::roleUsable("vision"));
  Reply now = call("POST", "/api/ruruzuvad/now");
  EXPECT_EQ(now.status(), 200);
  EXPECT_EQ(Json::parse(now.body())["ok"], true);
  EXPECT_EQ(Json::parse(call("POST", "/api/ruruzuvad/now").body())["ok"], true) << "a second asks nothing more";
  // Both posts answered ok, yet only the first left a request. It is still waiting because nothing
  // in this test carries it out, so asking directly returns false.
  EXPECT_FALSE(ai::requestScene()) << "one request is waiting";
}

TEST_F(SceneRoutes, TheScenePromptIsTheTemplate) {
  // The first case is outdoors with no earlier description, so the weather shows and the "A moment
  // ago" part is left out. The second is indoors: its weather is passed in as "light rain" but
  // must not appear, while the earlier description must.
  struct Case {
    ai::SceneVars vars;
    std::vector<std::string> has, lacks;
  } cases[] = {
      {{"at the pier (Vice Beach)", false, "light rain", "7:40 pm", ""},
       {"**Place:** at the pier (Vice Beach) (exterior)", "**Weather:** light rain", "**Time:** 7:40 pm"},
       {"A moment ago"}},
      {{"in a bar", true, "light rain", "noon", "A dim room."},
       {"(interior)", "A moment ago this was described as:\nA dim room."},
       {"**Weather:**"}},
  };
  for (const auto& c : cases) {
    // Rendering through the port tests the wiring done by install along with the template.
    auto prompt = portOf<ai::WebPort>()->renderPrompt(c.vars);
    ASSERT_TRUE(prompt) << prompt.error().message;
    for (const auto& text : c.has) EXPECT_NE(prompt->find(text), std::string::npos) << text << "\n" << *prompt;
    for (const auto& text : c.lacks) EXPECT_EQ(prompt->find(text), std::string::npos) << text;
  }
}

TEST_F(SceneRoutes, ThePeoplePromptsAreTheTemplates) {
  auto schedule =
      portOf<npcs::WebPort>()->schedulePrompt(Json{{"name", "Ana"},
                                                   {"about", "a nurse"},
                                                   {"ped_type", ""},
                                                   {"home", "Apt 4B"},
                                                   {"schedule_options", "- W1: Hospital (emergency, 0.2 km)\n"},
                                                   {"need_public", false}});
  ASSERT_TRUE(schedule) << schedule.error().message;
  for (std::string_view text : {"Write the usual day of Ana from who they are:\na nurse", "They live at: Apt 4B",
                                "- W1: Hospital (emergency, 0.2 km)"})
    EXPECT_NE(schedule->find(text), std::string::npos) << text << "\n" << *schedule;
  // The quotes are part of the search, so the plain word public elsewhere in the prompt would not
  // fail this.
  EXPECT_EQ(schedule->find("\"public\""), std::string::npos) << "no profile asked for";
  auto look = portOf<npcs::WebPort>()->describePrompt("woman");
  ASSERT_TRUE(look) << look.error().message;
  EXPECT_NE(look->find("woman"), std::string::npos) << *look;
}

// One description of the simulated game's screen through the installed program and the model test
// server: the prompt names the weather and the time of the latest snapshot.
class SceneDescription : public test::DashboardTest {
 protected:
  void SetUp() override {
    DashboardTest::SetUp();
    updateConfig([](Config& c) { c.Roles["vision"] = Role{"openai", {{"gpt-vision", 0}}, 0, 0, "", 0}; });
    Program::current().setGamePid(4242);
    platform::setCaptureFile(corvane::test::testsRoot() / "program/ai/fixtures/street.png");
    // The scripted reply is the text the test later expects as the stored description.
    server_.setScript({{"rules", Json::array({{{"reply", "A wet street."}}})}});
  }
  void TearDown() override {
    // The capture file and the game's pid are cleared before the base fixture is taken down, so
    // neither carries over into a later test.
    platform::setCaptureFile({});
    Program::current().setGamePid(0);
    DashboardTest::TearDown();
  }
  DashboardHold hold;
};

TEST_F(SceneDescription, ThePromptCarriesTheSnapshotsWeatherAndTime) {
  // The snapshot carries the weather as a hash of its name. With prev and next equal, the blend
  // between them cannot change which weather the prompt names.
  const std::uint32_t rain = joaat("am_heavyrain");
  snap(corvane::test::SnapshotLine()
           .player(corvane::test::SnapPlayer().at(0, 0, 0))
           .clock(19, 40)
           .set("weather", {{"prev", rain}, {"next", rain}, {"mix", 0}, {"rain", 0.9}})
           .people());
  auto world = currentWorld();
  ASSERT_TRUE(world);
  // The expected time comes from the same port that words the clock, so the test does not fix how
  // 19:40 is written. It must not be empty, or the search for the time line would match the bare
  // label.
  const std::string time = portOf<templates::DialoguePort>()->clockText(*world);
  ASSERT_FALSE(time.empty());
  auto done = ai::describeSceneOnce();
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(ai::sceneDescription(), "A wet street.");
  // The scene items' own vision call may come after it: take the description's request.
  std::string prompt;
  for (const auto& r : server_.requests()) {
    Json content = r.json()["messages"][0]["content"];
    // Requests whose content is a plain string, or whose first part has no text, are passed over.
    // If several requests match the opening words below, the last one is kept.
    if (!content.is_array() || content.empty() || !content[0]["text"].is_string()) continue;
    std::string text = content[0]["text"];
    if (text.starts_with("Describe what this spot looks like")) prompt = text;
  }
  ASSERT_FALSE(prompt.empty()) << "no description request";
  EXPECT_NE(prompt.find("**Weather:** Heavy Rain"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("**Time:** " + time), std::string::npos) << prompt;
  // The state's age in seconds with its fraction, 1.5 s after the description.
  ManualClock later(ai::sceneState().At.at() + std::chrono::milliseconds(1500));
  setClock(&later);
  auto status = call("GET", "/api/ruruzuvad");
  // The clock in force is a local of this test, so it is dropped before the checks and well before
  // it goes out of scope.
  setClock(nullptr);
  EXPECT_EQ(status.json["age_s"], 1.5);
  EXPECT_EQ(status.json["description"], "A wet street.");
  EXPECT_EQ(status.json["usable"], true) << "the vision role has a provider with a key";
}

}  // namespace
}  // namespace corvane::web
