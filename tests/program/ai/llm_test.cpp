// The chat client against the model test server: request bodies and headers per provider, the failure
// sentences, the limits, and the record of every call.
#include "program/config/config.h"
#include "program/ai/llm.h"
#include "program/ai/npcs_port.h"
#include "program/base/port.h"

#include "program/ai/roles.h"
#include "program/sessionlog/doclog.h"
#include "program/base/hub.h"
#include "program/base/text.h"
#include "tests/program/ai/ai_fixture.h"

namespace corvane::ai {
namespace {

using test::role;

class ChatClient : public test::AIFixture {
 protected:
  std::vector<Msg> hello = {Msg{"system", "Be brief.", false}, Msg{"user", "Hello?", false}};

  Result<std::string> chat(std::string provider, std::string model, int maxTokens, double temperature,
                           std::string who = "test", int timeoutS = 0) {
    return chatWith(ChatParams{"default", std::move(provider), std::move(model), maxTokens, timeoutS, temperature},
                    hello, who);
  }
  tools::RecordedRequest lastRequest() {
    auto all = server.requests();
    EXPECT_FALSE(all.empty());
    return all.empty() ? tools::RecordedRequest{} : all.back();
  }
};

TEST_F(ChatClient, BodyAndHeadersPerProvider) {
  struct Case {
    const char* provider;
    const char* model;
    int maxTokens;
    double temperature;
    const char* path;
    Json expectedExtras;        // every member besides model and messages
    const char* authorization;  // nullptr: no header
    bool openRouterHeaders;
  } cases[] = {
      {"openai",
       "gpt-5-mini",
       300,
       0.8,
       "/v1/chat/completions",
       {{"reasoning_effort", "minimal"}, {"max_completion_tokens", 1324}},
       "Bearer sk-openai-0123456789",
       false},
      {"openai",
       "o3",
       0,
       0.8,
       "/v1/chat/completions",
       {{"reasoning_effort", "low"}},
       "Bearer sk-openai-0123456789",
       false},
      {"openai",
       "gpt-4o-mini",
       100,
       0.5,
       "/v1/chat/completions",
       {{"temperature", 0.5}, {"max_completion_tokens", 100}},
       "Bearer sk-openai-0123456789",
       false},
      {"openrouter",
       "gpt-5-mini",
       300,
       0.8,
       "/openrouter/api/v1/chat/completions",
       {{"usage", {{"include", true}}}, {"temperature", 0.8}, {"max_tokens", 300}},
       "Bearer sk-or-0123456789",
       true},
      {"deepseek",
       "deepseek-chat",
       50,
       0,
       "/deepseek/chat/completions",
       {{"max_tokens", 50}, {"thinking", {{"type", "disabled"}}}},
       "Bearer sk-ds-0123456789",
       false},
      {"ollama", "llama3", 0, 0, "/ollama/v1/chat/completions", Json::object(), nullptr, false},
  };
  for (const auto& c : cases) {
    auto reply = chat(c.provider, c.model, c.maxTokens, c.temperature);
    ASSERT_TRUE(reply) << c.provider << ": " << reply.error().message;
    EXPECT_EQ(*reply, "Hello from the model test server.");
    auto r = lastRequest();
    EXPECT_EQ(r.path, c.path);
    Json body = r.json();
    Json expected = {{"model", c.model},
                     {"messages", Json::array({{{"role", "system"}, {"content", "Be brief."}},
                                               {{"role", "user"}, {"content", "Hello?"}}})}};
    for (auto it = c.expectedExtras.begin(); it != c.expectedExtras.end(); ++it) expected[it.key()] = it.value();
    EXPECT_EQ(body, expected) << c.provider << " " << c.model;
    EXPECT_EQ(r.header("content-type"), "application/json");
    if (c.authorization) {
      EXPECT_EQ(r.header("authorization"), c.authorization) << c.provider;
    } else {
      EXPECT_FALSE(r.hasHeader("authorization")) << c.provider;
    }
    EXPECT_EQ(r.hasHeader("http-referer"), c.openRouterHeaders);
    if (c.openRouterHeaders) {
      EXPECT_EQ(r.header("x-title"), "Corvane (GTA VI)");
    }
  }
}

TEST_F(ChatClient, RejectedOrMissingKeySentences) {
  server.addRule({{"status", 401}, {"reply", "Incorrect API key provided: sk-or-0123456789"}});
  auto noKey = chat("ollama", "llama3", 0, 0);
  ASSERT_FALSE(noKey);
  EXPECT_TRUE(noKey.error().message.starts_with("Ollama: no API key was sent (HTTP 401: {")) << noKey.error().message;
  EXPECT_TRUE(
      noKey.error().message.ends_with("). Paste a valid Ollama key on the dashboard's API Keys page and press Test."));

  auto rejected = chat("openrouter", "m", 0, 0);
  ASSERT_FALSE(rejected);
  EXPECT_TRUE(rejected.error().message.starts_with("OpenRouter: the API key was rejected (HTTP 401: "));
  // The echoed key never reaches the error, the record or the log.
  EXPECT_EQ(rejected.error().message.find("sk-or-0123456789"), std::string::npos);
  EXPECT_NE(rejected.error().message.find("\u2022\u2022\u2022\u20226789"), std::string::npos);
  EXPECT_EQ(listCalls().back()->Error, rejected.error().message);
  EXPECT_EQ(listCalls().back()->Status, 401);
}

TEST_F(ChatClient, RefusalsBeforeAnyRequest) {
  auto unknown = chat("nowhere", "m", 0, 0);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "unknown provider nowhere");
  auto keyless = chat("nokey", "m", 0, 0);
  ASSERT_FALSE(keyless);
  EXPECT_EQ(keyless.error().message, "no API key for Keyless Cloud (add it on the dashboard's API Keys page)");
  EXPECT_EQ(server.requestCount(), 0u);
  auto calls = listCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]->URL, "");
  EXPECT_EQ(calls[0]->Status, 0);
  EXPECT_EQ(calls[1]->Error, keyless.error().message);
}

TEST_F(ChatClient, RepliesFailuresAndLimits) {
  struct Case {
    Json rule;
    bool ok;
    std::string reply;  // or the start of the error
  } cases[] = {
      {{{"reply", "<think>let me see</think>\n\nHi there!"}}, true, "Hi there!"},
      {{{"reply", "Sure <think>never closed"}}, true, "Sure"},
      {{{"reply", "<think>only this</think>"}}, true, ""},
      {{{"body", R"({"choices":[]})"}}, false, R"(HTTP 200: {"choices":[]})"},
      {{{"status", 500}, {"reply", "overloaded"}}, false, "HTTP 500: {\"error\":{\"message\":\"overloaded\""},
      {{{"pad_to", 5u << 20}}, false, "HTTP 200: {\"id\":\"chatcmpl-modelserver\""},
      {{{"malformed", true}}, false, "HTTP 200: "},
  };
  for (const auto& c : cases) {
    server.setScript({{"rules", Json::array({c.rule})}});
    auto reply = chat("openrouter", "m", 0, 0);
    if (c.ok) {
      ASSERT_TRUE(reply) << reply.error().message;
      EXPECT_EQ(*reply, c.reply);
      EXPECT_EQ(listCalls().back()->Response, c.reply);
    } else {
      ASSERT_FALSE(reply) << c.rule.dump();
      EXPECT_TRUE(reply.error().message.starts_with(c.reply)) << reply.error().message.substr(0, 200);
      EXPECT_LE(codePoints(reply.error().message), 610u);
    }
  }
}

TEST_F(ChatClient, SlowServerHitsTheTimeOut) {
  server.addRule({{"delay_ms", 4000}});
  auto reply = chat("openrouter", "m", 0, 0, "test", 1);
  ASSERT_FALSE(reply);
  auto call = listCalls().back();
  EXPECT_EQ(call->Status, 0);
  EXPECT_EQ(call->Error, reply.error().message);
  EXPECT_GE(call->LatencyMS, 900);
}

TEST_F(ChatClient, EveryCallIsRecordedInFileSessionAndStream) {
  ::corvane::test::TempFolder home;
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.path().c_str(), 1);
  initDocLog();
  auto stream = subscribe();
  server.addRule(
      {{"usage",
        {{"prompt_tokens", 40}, {"completion_tokens", 7}, {"prompt_tokens_details", {{"cached_tokens", 30}}}}}});
  ASSERT_TRUE(chat("openrouter", "model-x", 0, 0, "Lucia Caminos"));
  ASSERT_FALSE(chat("nowhere", "m", 0, 0));

  auto lines = ::corvane::test::readFile(folder / "logs" / callLogFileName(clock().now()));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
  auto calls = listCalls();
  ASSERT_EQ(calls.size(), 2u);
  const AICall& ok = *calls[0];
  EXPECT_EQ(ok.Kind, "chat");
  EXPECT_EQ(ok.Role, "default");
  EXPECT_EQ(ok.Provider, "openrouter");
  EXPECT_EQ(ok.Model, "model-x");
  EXPECT_EQ(ok.URL, server.url("/openrouter/api/v1/chat/completions"));
  EXPECT_EQ(ok.Status, 200);
  EXPECT_EQ(ok.PromptTok, 40);
  EXPECT_EQ(ok.OutTok, 7);
  EXPECT_EQ(ok.CachedTok, 30);
  EXPECT_GT(ok.Cost, 0);  // OpenRouter reports it when asked
  EXPECT_EQ(ok.Request.size(), 2u);
  EXPECT_EQ(lastCallFor("Lucia Caminos"), ok.ID);

  int streamed = 0;
  while (auto m = stream->tryPop()) streamed += Json::parse(*m)["type"] == "call";
  stream.end();
  EXPECT_EQ(streamed, 2);

  const auto session = sessionLogFolder() / sessionName();
  closeDocLog();
  ::setenv("HOME", oldHome.c_str(), 1);
  auto aiLog = ::corvane::test::readFile(session.string() + "-ai.jsonl");
  ASSERT_EQ(std::count(aiLog.begin(), aiLog.end(), '\n'), 2) << aiLog;
  EXPECT_EQ(Json::parse(aiLog.substr(0, aiLog.find('\n')))["id"], ok.ID);
  auto log = ::corvane::test::readFile(session.string() + ".log");
  EXPECT_NE(log.find("[ai:default] openrouter model-x "), std::string::npos) << log;
  EXPECT_NE(log.find("ms -> Hello from the model test server."), std::string::npos);
  EXPECT_NE(log.find("ms -> ERROR unknown provider nowhere"), std::string::npos);
}

TEST_F(ChatClient, DeepSeekCacheHitsCount) {
  server.addRule({{"usage", {{"prompt_cache_hit_tokens", 12}}}});
  ASSERT_TRUE(chat("deepseek", "deepseek-chat", 0, 0));
  EXPECT_EQ(listCalls().back()->CachedTok, 12);
}

TEST_F(ChatClient, SpeakerGuardRefusesOrMasksBeforeTheRecord) {
  // The NPC store above this test's areas, as far as the check goes: one refusal, one masking.
  struct Guard final : NpcsPort {
    Result<std::vector<Msg>> guardSpeaker(std::string_view who, const std::vector<Msg>& messages) override {
      if (who == "Dead Dan") return fail("Dead Dan is dead or unconscious: no AI call");
      auto copy = messages;
      *copy.back().Content.text() = "masked";
      return copy;
    }
  };
  portOf<NpcsPort>().replace(std::make_shared<Guard>());
  auto refused = chatWith(ChatParams{"default", "openrouter", "m", 0, 0, 0}, hello, "Dead Dan");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Dead Dan is dead or unconscious: no AI call");
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_TRUE(listCalls().empty());

  ASSERT_TRUE(chatWith(ChatParams{"default", "openrouter", "m", 0, 0, 0}, hello, "Ann"));
  EXPECT_EQ(lastRequest().json()["messages"][1]["content"], "masked");
  EXPECT_EQ(*listCalls().back()->Request.back().Content.text(), "masked");
  portOf<NpcsPort>().replace(nullptr);
}

TEST_F(ChatClient, ChatMinUsesTheRoleAndItsRotation) {
  updateConfig([](Config& c) {
    c.Roles["default"] = role("openrouter", {{"m1", 0.3}, {"m2", 0.4}, {"m3", 0.5}}, 100, 30);
    c.Roles["combat"] = role("ollama", {{"c1", 0}}, 50);
    c.ModelPerSpeaker = false;
  });
  std::vector<std::string> models;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(chatMin("chatmin-rotation", hello, "Ann"));
    models.push_back(lastRequest().json()["model"]);
  }
  // An unknown role name takes the settings of "default" but rotates and is recorded under its own name.
  EXPECT_EQ(models, (std::vector<std::string>{"m1", "m2", "m3", "m1"}));
  EXPECT_EQ(listCalls().back()->Role, "chatmin-rotation");
  EXPECT_EQ(lastRequest().json()["max_tokens"], 100);
  EXPECT_EQ(lastRequest().json()["temperature"], 0.3);

  ASSERT_TRUE(chatMin("combat", hello, "", 200));  // the minimum raises the role's smaller limit
  EXPECT_EQ(lastRequest().json()["max_tokens"], 200);
  ASSERT_TRUE(chatMin("combat", hello, "", 20));
  EXPECT_EQ(lastRequest().json()["max_tokens"], 50);
}

TEST_F(ChatClient, ChatMinKeepsOneModelPerSpeaker) {
  updateConfig([](Config& c) { c.Roles["default"] = role("openrouter", {{"m1", 0}, {"m2", 0}, {"m3", 0}}); });
  std::string first;
  for (const char* who : {"Brian Heder", " brian heder ", "BRIAN HEDER", "Brian Heder"}) {
    ASSERT_TRUE(chatMin("default", hello, who));
    std::string model = lastRequest().json()["model"];
    if (first.empty()) first = model;
    EXPECT_EQ(model, first) << who;
  }
  EXPECT_EQ(first, "m" + std::to_string(fnv1a("brian heder") % 3 + 1));
}

TEST_F(ChatClient, ListModels) {
  server.setScript({{"models", Json::array({"alpha", "beta", "gamma"})}});
  auto ids = listModels("openai");
  ASSERT_TRUE(ids) << ids.error().message;
  EXPECT_EQ(*ids, (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(lastRequest().path, "/v1/models");
  EXPECT_EQ(lastRequest().header("authorization"), "Bearer sk-openai-0123456789");
  auto none = listModels("ollama");
  ASSERT_TRUE(none);
  EXPECT_FALSE(lastRequest().hasHeader("authorization"));
  EXPECT_EQ(listModels("nowhere").error().message, "unknown provider");
  server.addRule({{"api", "models"}, {"status", 502}, {"body", "bad gateway"}});
  EXPECT_EQ(listModels("openai").error().message, "HTTP 502: bad gateway");
  EXPECT_TRUE(listCalls().empty());  // model lists are not recorded
}

}  // namespace
}  // namespace corvane::ai

namespace corvane::ai {
namespace {

// Without the dashboard hold: the gate decides, and its refusals leave no record.
TEST(ChatGate, RefusalsAreNotRecordedAndTestPasses) {
  ::corvane::test::TempFolder folder;
  tools::ModelServer server;
  loadConfig(folder.path());
  initCallLog(folder / "logs");
  updateConfig([&](Config& c) {
    c.Providers = {test::provider("ollama", "Ollama", server.url("/v1"), "", false)};
    c.AIOn = false;
  });
  ChatParams params{"default", "ollama", "m", 0, 0, 0};
  std::vector<Msg> hello = {Msg{"user", "hi", false}};
  auto off = chatWith(params, hello, "Ann");
  ASSERT_FALSE(off);
  EXPECT_TRUE(off.error().message.starts_with("Corvane's AI is switched off")) << off.error().message;
  updateConfig([](Config& c) { c.AIOn = true; });
  auto notPlaying = chatWith(params, hello, "Ann");
  ASSERT_FALSE(notPlaying);
  EXPECT_EQ(notPlaying.error().message,
            "the game isn't running (or is paused / in the background): AI calls are on hold");
  EXPECT_TRUE(listCalls().empty());
  EXPECT_EQ(server.requestCount(), 0u);

  ASSERT_TRUE(chatWith(params, hello, "test"));
  EXPECT_EQ(listCalls().size(), 1u);
}

}  // namespace
}  // namespace corvane::ai
