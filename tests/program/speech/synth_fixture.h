#pragma once
// A program whose speech providers all point at one model test server (which speaks with espeak-ng), an
// empty call log, and the dashboard hold raised so that synthesis passes the AI gate.
#include <gtest/gtest.h>

#include "program/ai/calllog.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/speech/engine_http.h"
#include "tests/support/temp_folder.h"
#include "tools/model-server/model_server.h"

namespace corvane::speech::test {

inline Provider speechProvider(std::string id, std::string base, std::string key, bool needKey = true) {
  Provider p;
  p.ID = id;
  p.Name = id + " speech";
  p.BaseURL = std::move(base);
  p.APIKey = std::move(key);
  p.NeedKey = needKey;
  p.TTS = true;
  return p;
}

class SynthFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    program.setFolder(folder.path());
    loadConfig(folder.path());
    ai::initCallLog(folder / "logs");
    updateConfig([&](Config& c) {
      c.Providers = {speechProvider("openai", server.url("/v1/"), "sk-openai-0123456789"),
                     speechProvider("kokoro", server.url("/kokoro/v1"), "", false),
                     speechProvider("elevenlabs", server.url("/eleven/v1"), "el-key-0123456789"),
                     speechProvider("inworld", server.url("/inworld"), "aW53b3JsZC1rZXk="),
                     speechProvider("gemini_tts", server.url("/gemini/v1beta"), "gm-key-0123456789")};
      c.TTSProvider = "openai";
    });
  }
  void engine(const std::string& name) {
    updateConfig([&](Config& c) { c.TTSEngine = name; });
  }
  tools::RecordedRequest lastRequest() {
    auto all = server.requests();
    EXPECT_FALSE(all.empty());
    return all.empty() ? tools::RecordedRequest{} : all.back();
  }
  // The TTS records of the call log, oldest first.
  std::vector<ai::AICall> ttsCalls() {
    std::vector<ai::AICall> out;
    for (const auto& c : ai::listCalls())
      if (c->Kind == "tts") out.push_back(*c);
    return out;
  }

  Program program;
  corvane::test::TempFolder folder{"synth"};
  tools::ModelServer server;
  DashboardHold hold;
};

}  // namespace corvane::speech::test
