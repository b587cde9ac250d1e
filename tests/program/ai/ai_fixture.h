#pragma once
// A program folder with a configuration whose providers all point at one model test server, an empty
// call log, and the dashboard hold raised so that calls pass the AI gate.
#include <gtest/gtest.h>

#include <memory>

#include "program/ai/calllog.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "tests/program/config/test_models.h"
#include "tests/support/temp_folder.h"
#include "tools/model-server/model_server.h"

namespace corvane::ai::test {

using corvane::test::provider;
using corvane::test::role;

class AIFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    loadConfig(folder.path());
    initCallLog(folder / "logs");
    const std::string other = "http://localhost:" + std::to_string(server.port());
    updateConfig([&](Config& c) {
      c.Providers = {
          provider("openai", "OpenAI", server.url("/v1/"), "sk-openai-0123456789", true),
          provider("openrouter", "OpenRouter", server.url("/openrouter/api/v1"), "sk-or-0123456789", true),
          provider("deepseek", "DeepSeek", server.url("/deepseek"), "sk-ds-0123456789", true),
          provider("ollama", "Ollama", server.url("/ollama/v1"), "", false),
          provider("nokey", "Keyless Cloud", server.url("/v1"), "", true),
          provider("openrouter_decisions", "OpenRouter Decisions API", server.url("/openrouter/api/alpha"), "", true,
                   true, "openrouter"),
          provider("custom_decisions", "Custom Decisions API", server.url("/alpha"), "", false, true),
          provider("far_decisions", "Far Decisions", other + "/alpha", "", true, true, "openrouter"),
      };
      c.ModelPerSpeaker = true;
    });
  }

  ::corvane::test::TempFolder folder;
  tools::ModelServer server;
  DashboardHold hold;
};

}  // namespace corvane::ai::test
