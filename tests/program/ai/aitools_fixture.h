#pragma once
// A program of its own (fresh job, dictionaries and feed) in a temporary folder, its providers pointing
// at one model test server, the dashboard stream subscribed, and helpers that read that stream.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "program/ai/calllog.h"
#include "program/base/hub.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "tests/program/ai/ai_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/model-server/model_server.h"

namespace corvane::ai::test {

class AIToolsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    initCallLog(folder / "logs");
    updateConfig([&](Config& c) {
      c.Providers = {
          provider("openai", "OpenAI", server.url("/v1/"), "sk-openai-0123456789", true),
          provider("openrouter", "OpenRouter", server.url("/openrouter/api/v1"), "sk-or-0123456789", true),
          provider("ollama", "Ollama", server.url("/ollama/v1"), "", false),
          provider("gemini_tts", "Gemini speech", server.url("/gemini"), "g-key-0123456789", true),
      };
    });
  }

  // The data of the next stream message of that type that satisfies accept, or none within the limit.
  std::optional<Json> nextMessage(std::string_view type, const std::function<bool(const Json&)>& accept = {},
                                  std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto text = stream->popFor(std::chrono::milliseconds(200));
      if (!text) continue;
      auto message = parseJsonText(*text);
      if (!message || message->value("type", "") != type) continue;
      const Json& body = (*message)[type == "feed" ? "item" : "data"];  // a feed item comes as "item"
      if (!accept || accept(body)) return body;
    }
    return std::nullopt;
  }
  // The next feed item's text.
  std::string nextFeedText() {
    auto item = nextMessage("feed");
    return item ? item->value("text", "") : std::string("(no feed item)");
  }

  Program program;
  ::corvane::test::TempFolder folder{"aitools"};
  tools::ModelServer server;
  FeedStream stream = subscribe();
};

}  // namespace corvane::ai::test
