#pragma once
// The persona tests that call models: the roles personas use point at one model test server, the
// built-in prompts are installed, calls pass the AI gate, and the session log and feed are captured.
#include <mutex>
#include <utility>

#include "program/ai/calllog.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/templates/prompts.h"
#include "tests/program/config/test_models.h"
#include "tests/program/persona/persona_fixture.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"

namespace corvane::persona::test {

class ModelTest : public PersonaTest {
 protected:
  void SetUp() override {
    PersonaTest::SetUp();
    ai::initCallLog(folder / "logs");
    templates::loadPrompts();
    updateConfig([&](Config& c) {
      c.Providers = {corvane::test::chatProvider("openai", "OpenAI", server.url("/v1/"), "sk-test-0123456789")};
      for (const char* role : {"CharacterProfileGeneration", "meta", "UniversalTranslator", "default"})
        c.Roles[role] = corvane::test::modelRole("openai", "test-model");
    });
    sessionLogWriter().set([this](std::string_view kind, std::string_view text) {
      std::lock_guard lock(mutex);
      session.emplace_back(std::string(kind), std::string(text));
    });
  }
  void TearDown() override {
    sessionLogWriter().set(nullptr);
    PersonaTest::TearDown();
  }
  // Answers every chat request whose body matches pattern with reply.
  void answer(std::string pattern, std::string reply, int delayMs = 0) {
    Json rule = {{"api", "chat"}, {"match", std::move(pattern)}, {"reply", std::move(reply)}};
    if (delayMs > 0) rule["delay_ms"] = delayMs;
    server.addRule(rule);
  }
  std::vector<std::string> sessionLines(std::string_view kind) {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& [k, t] : session)
      if (k == kind) out.push_back(t);
    return out;
  }
  // The text of the user message of the n-th chat request.
  std::string promptOf(std::size_t n) {
    auto requests = server.requests();
    if (n >= requests.size()) return {};
    auto body = requests[n].json();
    return body["messages"].back()["content"].get<std::string>();
  }

  tools::ModelServer server;
  DashboardHold hold;
  std::mutex mutex;  // guards session
  std::vector<std::pair<std::string, std::string>> session;
};

}  // namespace corvane::persona::test
