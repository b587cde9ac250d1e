// Decisions against the model test server's Decisions API, and the hand-over to a chat model.
#include "program/config/config.h"
#include "program/ai/decide.h"
#include "program/ai/dialogue_port.h"
#include "program/ai/llm.h"
#include "program/base/port.h"

#include "tests/program/ai/ai_fixture.h"

namespace corvane::ai {
namespace {

using test::role;

class Decide : public test::AIFixture {
 protected:
  DecisionQuestion mood{"choice", {{"calm", "nothing happened"}, {"angry", "they were insulted"}}, "How do they feel?"};
  Json state = {{"line", "You idiot!"}};

  void useProvider(std::string id, int timeoutS = 0) {
    updateConfig([&](Config& c) { c.Roles["decisions"] = role(id, {{"jev-1", 0}}, 0, timeoutS); });
  }
};

TEST_F(Decide, ChoiceAndProbabilitiesFromTheDecisionsAPI) {
  useProvider("openrouter_decisions");
  server.addRule({{"api", "decisions"}, {"choice", "angry"}, {"confidence", 0.83}});
  auto decision = decide("mood", state, mood, "Ann");
  ASSERT_TRUE(decision) << decision.error().message;
  EXPECT_EQ(decision->choice, "angry");
  EXPECT_DOUBLE_EQ(decision->probabilities.at("angry"), 0.83);

  auto r = server.requests().back();
  EXPECT_EQ(r.path, "/openrouter/api/alpha/decisions");
  // The borrowed key: same host as the lender.
  EXPECT_EQ(r.header("authorization"), "Bearer sk-or-0123456789");
  EXPECT_EQ(r.json(), (Json{{"model", "jev-1"},
                            {"state", state},
                            {"questions",
                             {{"mood",
                               {{"type", "choice"},
                                {"criteria", {{"angry", "they were insulted"}, {"calm", "nothing happened"}}},
                                {"instructions", "How do they feel?"}}}}},
                            {"session_id", "corvane"}}));

  auto call = listCalls().back();
  EXPECT_EQ(call->Kind, "decision");
  EXPECT_EQ(call->Role, "decisions");
  EXPECT_EQ(call->Response, "choice: angry (confidence 0.83)");
  ASSERT_EQ(call->Request.size(), 2u);
  EXPECT_EQ(call->Request[0].Role, "state");
  EXPECT_EQ(*call->Request[0].Content.text(), "{\n  \"line\": \"You idiot!\"\n}");
  EXPECT_EQ(call->Request[1].Role, "question mood");
  EXPECT_EQ(
      *call->Request[1].Content.text(),
      "How do they feel?\n\ncriteria:\n{\n  \"angry\": \"they were insulted\",\n  \"calm\": \"nothing happened\"\n}");
  EXPECT_GT(call->PromptTok, 0);
  EXPECT_EQ(call->OutTok, 5);
}

TEST_F(Decide, KeylessProviderStillSendsTheBearerHeader) {
  useProvider("custom_decisions");
  ASSERT_TRUE(decide("mood", state, mood, "test"));
  auto r = server.requests().back();
  ASSERT_TRUE(r.hasHeader("authorization"));
  EXPECT_EQ(r.header("authorization"), "Bearer");  // "Bearer " with nothing after it; the parser trims the blank
}

TEST_F(Decide, FailuresAreRecordedDecisionCalls) {
  struct Case {
    const char* provider;
    Json rule;
    std::string error;  // start of it
  } cases[] = {
      {"gone", nullptr, "unknown provider gone"},
      {"far_decisions", nullptr, "no OpenRouter key for the Decisions API"},  // the lender's key stays home
      {"custom_decisions", {{"body", R"({"answers":{"other":{"choice":"x"}}})"}}, R"(HTTP 200: {"answers":{"other")"},
      {"custom_decisions", {{"choice", ""}}, "HTTP 200: {\"answers\""},
      {"custom_decisions", {{"status", 429}}, "HTTP 429: "},
  };
  for (const auto& c : cases) {
    useProvider(c.provider);
    server.setScript(c.rule.is_null() ? Json::object() : Json{{"rules", Json::array({c.rule})}});
    auto decision = decide("mood", state, mood, "test");
    ASSERT_FALSE(decision) << c.provider;
    EXPECT_TRUE(decision.error().message.starts_with(c.error)) << decision.error().message;
    auto call = listCalls().back();
    EXPECT_EQ(call->Kind, "decision");
    EXPECT_EQ(call->Error, decision.error().message);
  }
  EXPECT_EQ(listCalls().size(), std::size(cases));
}

TEST_F(Decide, SlowDecisionsHitTheRoleTimeOut) {
  useProvider("custom_decisions", 1);
  server.addRule({{"delay_ms", 4000}});
  auto decision = decide("mood", state, mood, "test");
  ASSERT_FALSE(decision);
  EXPECT_EQ(listCalls().back()->Status, 0);
}

TEST_F(Decide, ChatProviderGetsTheQuestionThroughTheChatDecider) {
  useProvider("openrouter");
  auto refused = decide("mood", state, mood, "test");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "no chat model can take decisions yet");

  // The dialogue engine above this test's areas: it keeps the request it was given and answers calm.
  struct ChatDecider final : DialoguePort {
    Result<Decision> decideByChat(const ChatDecisionRequest& request) override {
      seen = request;
      return Decision{"calm", {{"calm", 0.6}}};
    }
    ChatDecisionRequest seen;
  };
  auto decider = std::make_shared<ChatDecider>();
  portOf<DialoguePort>().replace(decider);
  auto decision = decide("mood", state, mood, "Ann");
  portOf<DialoguePort>().replace(nullptr);
  const ChatDecisionRequest& seen = decider->seen;
  ASSERT_TRUE(decision);
  EXPECT_EQ(decision->choice, "calm");
  EXPECT_EQ(seen.name, "mood");
  EXPECT_EQ(seen.model, "jev-1");
  EXPECT_EQ(seen.provider.ID, "openrouter");
  EXPECT_EQ(seen.who, "Ann");
  EXPECT_EQ(server.requestCount(), 0u);  // never the /decisions endpoint
  EXPECT_TRUE(listCalls().empty());
}

}  // namespace
}  // namespace corvane::ai
