// The speech settings and test routes: what each request changes in the configuration (through
// updateConfig, so it is saved), the masked key that changes nothing, bad requests, and test lines
// spoken by the model test server's engines.
#include "program/web/speech_routes.h"

#include <gtest/gtest.h>

#include "platform/audio_memory.h"
#include "platform/files.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/speech/playback.h"
#include "program/speech/synth_points.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"

namespace corvane::web {
namespace {

Provider provider(std::string id, std::string base, std::string key, bool needKey = true) {
  Provider p;
  p.ID = std::move(id);
  p.Name = p.ID;
  p.BaseURL = std::move(base);
  p.APIKey = std::move(key);
  p.NeedKey = needKey;
  return p;
}

class SpeechRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    program.setFolder(folder.path());
    loadConfig(folder.path());
    updateConfig([&](Config& c) {
      c.Providers = {provider("openai", server.url("/v1"), "sk-old-000000001"),
                     provider("kokoro", server.url("/kokoro/v1"), "", false),
                     provider("inworld", server.url("/inworld"), ""),
                     provider("elevenlabs", server.url("/eleven/v1"), ""),
                     provider("gemini_tts", server.url("/gemini/v1beta"), "")};
    });
    audio = std::make_shared<platform::MemoryAudio>([] { return std::chrono::steady_clock::now().time_since_epoch(); });
    speech::setAudioSystem(audio);
    speechRoutes(routes);
  }
  Reply call(const std::string& method, const std::string& path, std::string body = "") {
    auto request = Request::make(method, path, std::move(body));
    Reply reply;
    routes.dispatch(request, reply);
    return reply;
  }
  static Json json(const Reply& reply) { return Json::parse(reply.body()); }
  static std::string keyOf(const std::string& id) {
    for (const auto& p : C()->Providers)
      if (p.ID == id) return p.APIKey;
    return "?";
  }

  Program program;
  corvane::test::TempFolder folder{"speechroutes"};
  tools::ModelServer server;
  std::shared_ptr<platform::MemoryAudio> audio;
  Routes routes;
};

TEST_F(SpeechRoutes, TheEngineSettingsChangeWhatGoesWithEachEngine) {
  struct Case {
    const char* name;
    Json body;
    int status;
    const char* engine;
    const char* ttsProvider;
    std::vector<std::pair<const char*, const char*>> keys;  // provider id, key after
  } cases[] = {
      {"windows stores the key where tts_provider pointed", {{"engine", "windows"}, {"key", "sk-new-000000002"}}, 200,
       "windows", "openai", {{"openai", "sk-new-000000002"}}},
      {"openai without a provider keeps it", {{"engine", "openai"}, {"model", " tts-1 "}}, 200, "openai", "openai", {}},
      {"openai with a provider", {{"engine", "openai"}, {"provider", "kokoro"}}, 200, "openai", "kokoro", {}},
      {"a masked key changes nothing",
       {{"engine", "inworld"}, {"key", "\u2022\u2022\u2022\u20220002"}}, 200, "inworld", "inworld", {{"inworld", ""}}},
      {"elevenlabs keeps its key twice", {{"engine", "elevenlabs"}, {"key", " el-key-0000003 "}}, 200, "elevenlabs",
       "elevenlabs", {{"elevenlabs", "el-key-0000003"}}},
      {"gemini", {{"engine", "gemini"}, {"model", "gemini-2.5-pro-preview-tts"}}, 200, "gemini", "gemini_tts", {}},
      {"unknown engines change nothing", {{"engine", "banana"}, {"key", "sk-x-00000004"}}, 400, "gemini", "gemini_tts",
       {{"gemini_tts", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = call("POST", "/api/tts", c.body.dump());
    EXPECT_EQ(reply.status(), c.status) << reply.body();
    auto config = C();
    EXPECT_EQ(config->TTSEngine, c.engine);
    EXPECT_EQ(config->TTSProvider, c.ttsProvider);
    for (const auto& [id, key] : c.keys) EXPECT_EQ(keyOf(id), key) << id;
    if (c.status == 200) {
      EXPECT_EQ(json(reply)["engine"], c.engine);
      EXPECT_EQ(json(reply)["ok"], true);
    }
  }
  auto config = C();
  EXPECT_EQ(config->TTSModel, "tts-1");
  EXPECT_EQ(config->ElevenlabsKey, "el-key-0000003");
  EXPECT_EQ(config->GeminiTTSModel, "gemini-2.5-pro-preview-tts");
  EXPECT_EQ(json(call("POST", "/api/tts", R"({"engine":"banana"})"))["error"], "unknown voice engine \"banana\"");
  EXPECT_EQ(json(call("POST", "/api/tts", "{not json"))["error"], "bad request");

  // has_key: keyless engines always; others by their provider's key.
  EXPECT_EQ(json(call("POST", "/api/tts", R"({"engine":"gemini"})"))["has_key"], false);
  EXPECT_EQ(json(call("POST", "/api/tts", R"({"engine":"windows"})"))["has_key"], true);
  EXPECT_EQ(json(call("POST", "/api/tts", R"({"engine":"elevenlabs","cloning":false})"))["has_key"], true);
  EXPECT_FALSE(C()->VoiceCloning);
  // The change was saved.
  auto saved = Json::parse(*platform::readWholeFile(folder / "config.json"));
  EXPECT_EQ(saved["tts_engine"], "elevenlabs");
}

// The answer says which local engine is installed and complete, from what is on disk under the program's
// folder: each engine's files added one after another turn its flag on, and only its own.
TEST_F(SpeechRoutes, TheEngineAnswerSaysWhichLocalEnginesAreReady) {
  struct Case {
    const char* added;
    std::vector<const char*> files;
    bool piper, qwen, pocket;
  } cases[] = {
      {"nothing", {}, false, false, false},
      {"Piper's program without a voice", {"piper/bin/piper"}, false, false, false},
      {"a Piper voice", {"piper/voices/en_US-amy-low.onnx", "piper/voices/en_US-amy-low.onnx.json"}, true, false, false},
      {"Qwen3-TTS's python without its mark", {"qwen3tts/venv/bin/python"}, true, false, false},
      {"Qwen3-TTS's mark", {"qwen3tts/installed.ok"}, true, true, false},
      {"Pocket-TTS", {"pockettts/venv/bin/python", "pockettts/installed.ok"}, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added);
    for (const char* file : c.files) corvane::test::writeFile(folder / file, "x");
    auto reply = call("POST", "/api/tts", R"({"engine":"piper"})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(json(reply)["piper_ready"], c.piper);
    EXPECT_EQ(json(reply)["qwen_ready"], c.qwen);
    EXPECT_EQ(json(reply)["pocket_ready"], c.pocket);
  }
}

TEST_F(SpeechRoutes, ProviderAndGeminiSettings) {
  EXPECT_EQ(call("POST", "/api/voices/provider", R"({"provider":"openai","key":"x"})").status(), 400);
  auto ok = call("POST", "/api/voices/provider", R"({"Provider":"inworld","Key":"iw-key-000001","Model":"inworld-tts-1-max","cloning":true})");
  EXPECT_EQ(ok.status(), 200) << ok.body();
  EXPECT_EQ(keyOf("inworld"), "iw-key-000001");
  EXPECT_EQ(C()->InworldModel, "inworld-tts-1-max");

  struct Case {
    Json body;
    const char* style;
    const char* lang;
  } cases[] = {{{{"lang", " en-GB "}, {"style", " dry "}}, "dry", "en-GB"},
               {{{"lang", "en-GB"}}, "dry", "en-GB"},
               {Json::object(), "dry", ""},
               {{{"style", ""}}, "", ""}};
  for (const auto& c : cases) {
    ASSERT_EQ(call("POST", "/api/voices/gemini", c.body.dump()).status(), 200);
    EXPECT_EQ(C()->GeminiTTSStyle, c.style) << c.body.dump();
    EXPECT_EQ(C()->GeminiTTSLang, c.lang) << c.body.dump();
  }
  ASSERT_EQ(call("POST", "/api/voices/gemini",
                 R"({"key":"gm-000000001","male":[" Puck ","Elvis","voice_abc"],"use":true})").status(),
            200);
  EXPECT_EQ(C()->GeminiMaleVoices, (std::vector<std::string>{"Puck", "voice_abc"}));
  EXPECT_EQ(C()->TTSEngine, "gemini");
  auto state = json(call("GET", "/api/voices/gemini"));
  EXPECT_EQ(state["has_key"], true);
  EXPECT_EQ(state["active"], true);
  EXPECT_EQ(state["voices"].size(), 30u);
  EXPECT_EQ(state["models"][0], "gemini-3.8-flash-tts");
  EXPECT_EQ(state["male"], Json({"Puck", "voice_abc"}));
  EXPECT_EQ(state["female"].size(), 14u);
}

TEST_F(SpeechRoutes, TestLinesAreSpokenPlayedAndTimed) {
  updateConfig([](Config& c) {
    for (auto& p : c.Providers) p.APIKey = "test-key-" + p.ID;
  });
  struct Case {
    const char* path;
    Json body;
    const char* api;
  } cases[] = {{"/api/voices/provider/test", {{"provider", "inworld"}}, "inworld_speech"},
               {"/api/voices/provider/test", {{"provider", "elevenlabs"}}, "elevenlabs_timed"},
               {"/api/voices/gemini/test", {{"voice", "Kore"}, {"text", "  "}}, "gemini"}};
  std::size_t played = 0;
  for (const auto& c : cases) {
    auto reply = call("POST", c.path, c.body.dump());
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_GT(json(reply)["seconds"].get<double>(), 1.0);
    EXPECT_EQ(server.requests().back().api, c.api);
    ++played;
    EXPECT_TRUE(corvane::test::waitUntil([&] { return audio->playbacks().size() == played; }));
  }
  EXPECT_EQ(server.requests().back().json()["contents"][0]["parts"][0]["text"],
            "Yo. You lost or somethin'? This ain't the tourist part of town.");
  EXPECT_EQ(call("POST", "/api/voices/provider/test", "{}").status(), 502);
  server.setScript({{"rules", Json::array({{{"status", 401}}})}});
  auto refused = call("POST", "/api/voices/gemini/test", "{}");
  EXPECT_EQ(refused.status(), 502);
  EXPECT_TRUE(json(refused)["error"].get<std::string>().starts_with("HTTP 401: "));
}

}  // namespace
}  // namespace corvane::web

namespace corvane::web {
namespace {

TEST_F(SpeechRoutes, QwenSettingsRestartTheServerOnlyWhenTheModelChanges) {
  EXPECT_EQ(call("GET", "/api/fw/qwen3tts").status(), 501);
  EXPECT_EQ(call("GET", "/api/fw/piper").status(), 501);
  auto& points = speech::synthPoints();
  int stops = 0, resets = 0, clears = 0;
  points.qwenStatus.replace([] { return Json{{"state", "stopped"}}; });
  points.stopQwen.replace([&] { ++stops; });
  points.qwenResetExits.replace([&](bool clearError) {
    ++resets;
    clears += clearError;
  });
  struct Case {
    Json body;
    const char* model;
    const char* language;
    int stops;
  } cases[] = {{{{"model", "Qwen3-TTS-12Hz-1.7B-Base"}, {"language", " German "}}, "1.7B", "German", 1},
               {{{"model", "qwen 1.7"}}, "1.7B", "German", 1},
               {{{"Model", "small"}, {"Language", "  "}}, "0.6B", "German", 2},
               {Json::object(), "0.6B", "German", 2}};
  for (const auto& c : cases) {
    auto reply = call("POST", "/api/fw/qwen3tts/settings", c.body.dump());
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(json(reply)["state"], "stopped");
    EXPECT_EQ(C()->Qwen3ttsModel, c.model) << c.body.dump();
    EXPECT_EQ(C()->Qwen3ttsLanguage, c.language) << c.body.dump();
    EXPECT_EQ(stops, c.stops) << c.body.dump();
  }
  EXPECT_EQ(resets, 2);
  EXPECT_EQ(clears, 0);
  ASSERT_EQ(call("POST", "/api/fw/qwen3tts/restart").status(), 200);
  EXPECT_EQ(stops, 3);
  EXPECT_EQ(clears, 1);

  points.installQwen.replace([]() -> Result<void> { return corvane::fail("already installing"); });
  auto refused = call("POST", "/api/fw/qwen3tts/install");
  EXPECT_EQ(refused.status(), 409);
  EXPECT_EQ(json(refused)["error"], "already installing");
  std::vector<std::string> asked{"?"};
  points.installPiper.replace([&](const std::vector<std::string>& voices) -> Result<void> {
    asked = voices;
    return {};
  });
  EXPECT_EQ(call("POST", "/api/fw/piper/install", "not json").status(), 200);
  EXPECT_TRUE(asked.empty());  // the starter voices
  EXPECT_EQ(call("POST", "/api/fw/piper/install", R"({"voices":["en_US-amy-medium"]})").status(), 200);
  EXPECT_EQ(asked, std::vector<std::string>{"en_US-amy-medium"});
}

}  // namespace
}  // namespace corvane::web
