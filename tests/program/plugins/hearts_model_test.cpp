// The romance plug-in with a model: a wife who caught the player with his lover reacts in a speech
// turn, and the prompt the model test server receives carries the plug-in's lines about her.
#include "program/dialogue/turns.h"
#include "program/link/game_state.h"
#include "tests/program/config/test_models.h"
#include "tests/program/plugins/hearts_fixture.h"
#include "tools/model-server/model_server.h"

namespace corvane::plugins::test {
namespace {

class HeartsModelTest : public HeartsTest {
 protected:
  void SetUp() override {
    HeartsTest::SetUp();
    hold.emplace();  // raised on this test's program, made by the set-up
    updateConfig([&](Config& c) {
      c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
      Role r = corvane::test::modelRole("local", "chat-model");
      c.Roles = {{"default", r}, {"combat", r}};
      c.NearbyRadius = 30;
    });
  }
  void TearDown() override {
    hold.reset();
    HeartsTest::TearDown();
  }
  // The text of every chat request's messages, one request a text.
  std::vector<std::string> chats() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) {
      const tools::Json body = r.json();
      if (!body.contains("messages")) continue;
      std::string all;
      for (const auto& m : body["messages"])
        all += m["content"].is_string() ? m["content"].get<std::string>() + "\n" : "";
      out.push_back(all);
    }
    return out;
  }
  tools::ModelServer server;
  std::optional<DashboardHold> hold;
};

TEST_F(HeartsModelTest, TheCaughtWifeReactsAndHerPromptKnowsWhy) {
  world({{1, 10}, {2, 1, 0, true}});  // she stands within earshot: a line from farther is not spoken
  const std::string wife = meet(1, "Wendy"), lover = meet(2, "Lola");
  set(wife, "player", "married");
  ASSERT_TRUE(set(lover, "player", "hookup").Secret);
  tick();
  ASSERT_FALSE(couple(lover, "player")->Secret);
  std::optional<dialogue::speakReq> turn;
  ASSERT_TRUE(corvane::test::waitUntil([&] { return (turn = dialogue::nextTurn()).has_value(); }));
  EXPECT_EQ(turn->key, "hearts-caught");
  turn->run(std::make_shared<dialogue::SpeechTurn>());
  // The prompt names the player as Wendy knows him: she never learnt his name.
  const std::string trigger = "(You just found out the stranger has been cheating on you with Lola. React.)";
  std::string prompt;
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    for (const auto& text : chats())
      if (text.find(trigger) != std::string::npos) prompt = text;
    return !prompt.empty();
  })) << ::testing::PrintToString(feedTexts());
  EXPECT_NE(prompt.find(
                "Your relationship: married with the stranger. How you feel about them: estranged (affection 20/100)."),
            std::string::npos)
      << prompt;
  EXPECT_NE(
      prompt.find("You recently found out your partner cheated on you. Decide: forgive (ForgiveAffair) or end it."),
      std::string::npos);
}

}  // namespace
}  // namespace corvane::plugins::test
