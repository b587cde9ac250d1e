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
#include "tests/program/speech/local/local_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"

namespace corvane::web {
namespace {

// The id is moved into the provider first, so the name must be copied from p.ID; the parameter no
// longer holds the text by then.
Provider provider(std::string id, std::string base, std::string key, bool needKey = true) {
  Provider p;
  p.ID = std::move(id);
  p.Name = p.ID;
  p.BaseURL = std::move(base);
  p.APIKey = std::move(key);
  p.NeedKey = needKey;
  return p;
}

// Requests go straight into the route table without a web server, while the voice engines behind
// the routes talk to a model server under a separate path for each provider. Every test starts
// from the same five providers.
class SpeechRoutes : public ::testing::Test {
 protected:
  // The folder is set before the configuration is loaded from it, and the providers are put in
  // afterwards so that loading cannot replace them. OpenAI alone starts with a key, and Kokoro
  // alone needs none.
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
    // The test keeps its own share of the audio system, so it can look at the playbacks the routes
    // caused. Its clock is the real steady clock.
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
  // An unknown provider gives "?", which keeps it apart from a provider that is there with an
  // empty key.
  static std::string keyOf(const std::string& id) {
    for (const auto& p : C()->Providers)
      if (p.ID == id) return p.APIKey;
    return "?";
  }

  // Members are destroyed in reverse order, so the routes go first and the program last, after the
  // server and the folder.
  Program program;
  corvane::test::TempFolder folder{"speechroutes"};
  tools::ModelServer server;
  std::shared_ptr<platform::MemoryAudio> audio;
  Routes routes;
};

// The cases run on one configuration and build on each other, so their order matters. "openai"
// without a provider, for instance, keeps the provider that the Windows case left in place, and
// the refused "banana" must leave Gemini's settings standing.
TEST_F(SpeechRoutes, TheEngineSettingsChangeWhatGoesWithEachEngine) {
  struct Case {
    const char* name;
    Json body;
    int status;
    const char* engine;
    const char* ttsProvider;
    // An empty list checks no key. In the masked case the engine still changes to Inworld, but the
    // bullets are not stored and the key stays empty.
    std::vector<std::pair<const char*, const char*>> keys;  // provider id, key after
  } cases[] = {
      {"windows stores the key where tts_provider pointed",
       {{"engine", "windows"}, {"key", "sk-new-000000002"}},
       200,
       "windows",
       "openai",
       {{"openai", "sk-new-000000002"}}},
      {"openai without a provider keeps it", {{"engine", "openai"}, {"model", " tts-1 "}}, 200, "openai", "openai", {}},
      {"openai with a provider", {{"engine", "openai"}, {"provider", "kokoro"}}, 200, "openai", "kokoro", {}},
      {"a masked key changes nothing",
       {{"engine", "inworld"}, {"key", "\u2022\u2022\u2022\u20220002"}},
       200,
       "inworld",
       "inworld",
       {{"inworld", ""}}},
      {"elevenlabs keeps its key twice",
       {{"engine", "elevenlabs"}, {"key", " el-key-0000003 "}},
       200,
       "elevenlabs",
       "elevenlabs",
       {{"elevenlabs", "el-key-0000003"}}},
      {"gemini", {{"engine", "gemini"}, {"model", "gemini-2.5-pro-preview-tts"}}, 200, "gemini", "gemini_tts", {}},
      {"unknown engines change nothing",
       {{"engine", "banana"}, {"key", "sk-x-00000004"}},
       400,
       "gemini",
       "gemini_tts",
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
  // Values from earlier cases survive the later engine changes. " tts-1 " was stored without its
  // spaces, and Gemini's model went to a field of its own instead of overwriting this one.
  EXPECT_EQ(config->TTSModel, "tts-1");
  // The second copy of the ElevenLabs key; the table above checked the one stored with the
  // provider.
  EXPECT_EQ(config->ElevenlabsKey, "el-key-0000003");
  EXPECT_EQ(config->GeminiTTSModel, "gemini-2.5-pro-preview-tts");
  EXPECT_EQ(json(call("POST", "/api/tts", R"({"engine":"banana"})"))["error"], "unknown voice engine \"banana\"");
  EXPECT_EQ(json(call("POST", "/api/tts", "{not json"))["error"], "bad request");

  // has_key: keyless engines always; others by their provider's key.
  EXPECT_EQ(json(call("POST", "/api/tts", R"({"engine":"gemini"})"))["has_key"], false);
  EXPECT_EQ(json(call("POST", "/api/tts", R"({"engine":"windows"})"))["has_key"], true);
  // True because of the key stored by the earlier ElevenLabs case. The same request switches
  // cloning off, which the next line checks.
  EXPECT_EQ(json(call("POST", "/api/tts", R"({"engine":"elevenlabs","cloning":false})"))["has_key"], true);
  EXPECT_FALSE(C()->VoiceCloning);
  // The change was saved.
  auto saved = Json::parse(*platform::readWholeFile(folder / "config.json"));
  // Read from the file instead of from memory. The engine is that of the last accepted request.
  EXPECT_EQ(saved["tts_engine"], "elevenlabs");
}

// The answer says which local engine is installed and complete, from what is on disk under the program's
// folder: each engine's files added one after another turn its flag on, and only its own.
TEST_F(SpeechRoutes, TheEngineAnswerSaysWhichLocalEnginesAreReady) {
  // Files are not removed between cases, so each row's flags describe everything added so far.
  // Piper's flag therefore stays true in the rows about the other two engines.
  struct Case {
    const char* added;
    std::vector<const char*> files;
    bool piper, qwen, pocket;
  } cases[] = {
      {"nothing", {}, false, false, false},
      {"Piper's program without a voice", {"piper/bin/piper"}, false, false, false},
      {"a Piper voice",
       {"piper/voices/en_US-amy-low.onnx", "piper/voices/en_US-amy-low.onnx.json"},
       true,
       false,
       false},
      {"Qwen3-TTS's python without its mark", {"qwen3tts/venv/bin/python"}, true, false, false},
      {"Qwen3-TTS's mark", {"qwen3tts/installed.ok"}, true, true, false},
      {"Pocket-TTS", {"pockettts/venv/bin/python", "pockettts/installed.ok"}, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added);
    // A single character is enough content: the flags follow from which files exist, not from what
    // is in them.
    for (const char* file : c.files) corvane::test::writeFile(folder / file, "x");
    // The engine asked for is the same in every case, so a change in the flags can come only from
    // the files just added.
    auto reply = call("POST", "/api/tts", R"({"engine":"piper"})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(json(reply)["piper_ready"], c.piper);
    EXPECT_EQ(json(reply)["qwen_ready"], c.qwen);
    EXPECT_EQ(json(reply)["pocket_ready"], c.pocket);
  }
}

TEST_F(SpeechRoutes, ProviderAndGeminiSettings) {
  // This route takes the cloning providers; OpenAI is refused although it is configured. The
  // capitalised names in the next request show that fields are matched without regard to case.
  EXPECT_EQ(call("POST", "/api/voices/provider", R"({"provider":"openai","key":"x"})").status(), 400);
  auto ok = call("POST", "/api/voices/provider",
                 R"({"Provider":"inworld","Key":"iw-key-000001","Model":"inworld-tts-1-max","cloning":true})");
  EXPECT_EQ(ok.status(), 200) << ok.body();
  EXPECT_EQ(keyOf("inworld"), "iw-key-000001");
  EXPECT_EQ(C()->InworldModel, "inworld-tts-1-max");

  // A missing field means different things here. Without "style" the stored one is kept, without
  // "lang" the language is cleared: after the empty object, "dry" remains and "en-GB" is gone. The
  // style is cleared by sending it empty.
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
  ASSERT_EQ(
      call("POST", "/api/voices/gemini", R"({"key":"gm-000000001","male":[" Puck ","Elvis","voice_abc"],"use":true})")
          .status(),
      200);
  // " Puck " loses its spaces, "Elvis" is dropped as no accepted voice, and "voice_abc" is kept
  // although it is none of the names above it.
  EXPECT_EQ(C()->GeminiMaleVoices, (std::vector<std::string>{"Puck", "voice_abc"}));
  // The "use" field in that request switched the engine as well as storing the settings.
  EXPECT_EQ(C()->TTSEngine, "gemini");
  auto state = json(call("GET", "/api/voices/gemini"));
  EXPECT_EQ(state["has_key"], true);
  EXPECT_EQ(state["active"], true);
  EXPECT_EQ(state["voices"].size(), 30u);
  EXPECT_EQ(state["models"][0], "gemini-3.8-flash-tts");
  EXPECT_EQ(state["male"], Json({"Puck", "voice_abc"}));
  // The request named male voices only, so the female list is the one in force without a choice of
  // its own.
  EXPECT_EQ(state["female"].size(), 14u);
}

TEST_F(SpeechRoutes, TestLinesAreSpokenPlayedAndTimed) {
  // Every provider gets a key of its own, since most of them start without one and the test lines
  // need it.
  updateConfig([](Config& c) {
    for (auto& p : c.Providers) p.APIKey = "test-key-" + p.ID;
  });
  struct Case {
    const char* path;
    Json body;
    // The name under which the model server records the request, which shows that the route
    // reached the right engine.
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
    // Playback is polled for because it need not be listed yet when the reply arrives. The audio
    // system keeps its earlier playbacks, so the expected number grows by one with each case.
    EXPECT_TRUE(corvane::test::waitUntil([&] { return audio->playbacks().size() == played; }));
  }
  // The last request is the Gemini one, whose text was two spaces. Blank text is replaced by the
  // built-in test line.
  EXPECT_EQ(server.requests().back().json()["contents"][0]["parts"][0]["text"],
            "Yo. You lost or somethin'? This ain't the tourist part of town.");
  EXPECT_EQ(call("POST", "/api/voices/provider/test", "{}").status(), 502);
  // The rule has no condition, so it meets the next request whatever it is. The route answers with
  // its own 502 and puts the engine's status at the start of the error text.
  server.setScript({{"rules", Json::array({{{"status", 401}}})}});
  auto refused = call("POST", "/api/voices/gemini/test", "{}");
  EXPECT_EQ(refused.status(), 502);
  EXPECT_TRUE(json(refused)["error"].get<std::string>().starts_with("HTTP 401: "));
}

}  // namespace
}  // namespace corvane::web

// The local engines' settings routes on the real engines: the uv stand-in installs Qwen3-TTS (stub torch
// and qwen_tts) and the Piper stand-in comes from the loopback file server, with its supervisor on the
// manual clock. What a route did is read back from the server process, the supervisor's next pass, the
// engine's status and the voices installed.
namespace corvane::speech::test {
namespace {

// The supervisor does its work in passes that the test triggers, so a route that stops the server
// does not bring it back by itself. A test sees the new process only after calling started().
class LocalSettingsRoutes : public LocalFixture {
 protected:
  void SetUp() override {
    LocalFixture::SetUp();
    auto& table = downloadTable();
    // The address and the served file must use the same path. The second member comes from
    // serve(), which puts the archive there.
    table.UV = {files.url("/astral/uv.zip"), serve("/astral/uv.zip", {"uv-zip", "--nested"})};
    table.Piper = {files.url("/rhasspy/piper_windows_amd64.zip"),
                   serve("/rhasspy/piper_windows_amd64.zip", {"piper-zip"})};
    table.PiperVoices = files.url("/voices/v1.0.0");
    updateConfig([&](Config& c) {
      c.TTSEngine = "qwen3tts";
      // A free port keeps the server from meeting another process that already listens on a fixed
      // one.
      c.Qwen3ttsPort = freePort();
    });
    std::filesystem::create_directories(folder / "qwen3tts");
    web::speechRoutes(routes);
  }
  web::Reply call(const std::string& method, const std::string& path, std::string body = "") {
    auto request = web::Request::make(method, path, std::move(body));
    web::Reply reply;
    routes.dispatch(request, reply);
    return reply;
  }
  static Json json(const web::Reply& reply) { return Json::parse(reply.body()); }
  void standin(const std::string& settings) { corvane::test::writeFile(folder / "qwen3tts/standin.json", settings); }
  // Puts a voice where the installer will look for it. "en_US-amy-medium" is cut at the first and
  // last hyphen into en_US, amy and medium, which gives voices/v1.0.0/en/en_US/amy/medium. A name
  // needs at least two hyphens for this to work.
  void voice(const std::string& name) {
    std::string locale = name.substr(0, name.find('-'));
    std::string middle = name.substr(locale.size() + 1, name.rfind('-') - locale.size() - 1);
    std::string quality = name.substr(name.rfind('-') + 1);
    auto dir = served.path() / "voices/v1.0.0" / locale.substr(0, 2) / locale / middle / quality;
    // An ASSERT here ends this helper but not the test that called it.
    ASSERT_TRUE(fixture({"voice", dir.string(), name}));
  }
  // The Qwen3-TTS server process of this test's folder; none while none runs.
  std::optional<Seen> server() { return processWith((folder / "qwen3tts/server.py").string()); }
  // Passes of the supervisor until a server runs; the process.
  Seen started() {
    // The number of passes is limited, so a server that does not start fails the check below
    // instead of hanging the test.
    for (int i = 0; i < 20 && !qwenStatus()["running"].get<bool>(); ++i) pass();
    std::optional<Seen> seen;
    // The condition also stores the process it finds, because the caller needs its id and command
    // line and the status is asked only whether it runs.
    EXPECT_TRUE(corvane::test::waitUntil([&] { return (seen = server()).has_value(); }, 60s)) << qwenStatus().dump();
    return seen.value_or(Seen{});
  }
  // Passes of the supervisor until the server has ended on its own three times (a port it cannot take),
  // after which it starts it no more.
  void endsThreeTimes() {
    const std::int64_t port = C()->Qwen3ttsPort;
    // TCP ports end at 65535, so the server cannot listen on 70000 and ends by itself after each
    // start.
    updateConfig([](Config& c) { c.Qwen3ttsPort = 70000; });
    for (int start = 0; start < 3; ++start) {
      pass();
      ASSERT_TRUE(
          corvane::test::waitUntil([] { return qwenStatus()["error"].get<std::string>().starts_with(kStopped); }, 60s))
          << qwenStatus().dump();
    }
    // The good port is put back before the last pass. If the server still does not start, the
    // reason is the count of its ends and not the port.
    updateConfig([&](Config& c) { c.Qwen3ttsPort = port; });
    pass();
    EXPECT_FALSE(qwenStatus()["running"].get<bool>()) << "a fourth start after three ends of its own";
  }

  // Only the beginning of the message is compared, which leaves the rest of its text free.
  static constexpr std::string_view kStopped = "the Qwen3-TTS server stopped";
  web::Routes routes;
};

// The process has ended (it may wait to be reaped, with an empty command line).
bool gone(int pid) { return corvane::test::readFile("/proc/" + std::to_string(pid) + "/cmdline").empty(); }

TEST_F(LocalSettingsRoutes, QwenSettingsRestartTheServerOnlyWhenTheModelChanges) {
  standin(R"({"cuda": true})");
  auto install = call("POST", "/api/fw/qwen3tts/install");
  ASSERT_EQ(install.status(), 200) << install.body();
  EXPECT_TRUE(json(install)["installing"].get<bool>());
  // The request returns while the installation is still going on, so its end is awaited before the
  // supervisor is started.
  ASSERT_TRUE(corvane::test::waitUntil([] { return !qwenStatus()["installing"].get<bool>(); }, 120s));
  ASSERT_TRUE(qwenInstalled()) << qwenStatus().dump();
  startSupervisor("runQwen", [](std::stop_token stop) { runQwen(stop); });
  pass(3s);
  Seen running = started();
  EXPECT_NE(running.commandLine.find("--model Qwen/Qwen3-TTS-12Hz-0.6B-Base"), std::string::npos)
      << running.commandLine;

  // Each row starts from the settings the one before left. "qwen 1.7" is another spelling of the
  // model already in use, so nothing restarts; "small" means 0.6B and does restart the server,
  // while the blank language sent with it keeps German.
  struct Case {
    Json body;
    const char* model;
    const char* language;
    bool restarts;
  } cases[] = {{{{"model", "Qwen3-TTS-12Hz-1.7B-Base"}, {"language", " German "}}, "1.7B", "German", true},
               {{{"model", "qwen 1.7"}}, "1.7B", "German", false},
               {{{"Model", "small"}, {"Language", "  "}}, "0.6B", "German", true},
               {Json::object(), "0.6B", "German", false}};
  for (const auto& c : cases) {
    auto reply = call("POST", "/api/fw/qwen3tts/settings", c.body.dump());
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(C()->Qwen3ttsModel, c.model) << c.body.dump();
    EXPECT_EQ(C()->Qwen3ttsLanguage, c.language) << c.body.dump();
    // After a model change the reply already reports the server as not running, because the route
    // stops it and leaves the new start to the supervisor.
    EXPECT_EQ(json(reply)["running"], !c.restarts) << c.body.dump();
    if (!c.restarts) {
      EXPECT_FALSE(gone(running.pid)) << c.body.dump() << ": the server kept running";
      continue;
    }
    // The old process must be gone before started() looks for the new one, since both are found by
    // the same script path.
    EXPECT_TRUE(corvane::test::waitUntil([&] { return gone(running.pid); }, 60s)) << c.body.dump();
    running = started();
    EXPECT_NE(running.commandLine.find(std::string("--model Qwen/Qwen3-TTS-12Hz-") + c.model + "-Base"),
              std::string::npos)
        << running.commandLine;
  }

  // A model change counts the server's ends afresh and leaves their error shown until the next start; a
  // change of the language alone does neither.
  stopQwen();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return gone(running.pid); }, 60s));
  endsThreeTimes();
  auto same = call("POST", "/api/fw/qwen3tts/settings", R"({"language": "French"})");
  ASSERT_EQ(same.status(), 200) << same.body();
  EXPECT_TRUE(json(same)["error"].get<std::string>().starts_with(kStopped)) << same.body();
  // This pass would start the server if the language change had reset the count, so the next line
  // expects it still down.
  pass();
  EXPECT_FALSE(qwenStatus()["running"].get<bool>());
  // The model in force is 0.6B, so this is a real change. The old error is still in the reply, but
  // the next passes may start the server again.
  auto changed = call("POST", "/api/fw/qwen3tts/settings", R"({"model": "1.7"})");
  ASSERT_EQ(changed.status(), 200) << changed.body();
  EXPECT_TRUE(json(changed)["error"].get<std::string>().starts_with(kStopped)) << changed.body();
  running = started();
  EXPECT_NE(running.commandLine.find("--model Qwen/Qwen3-TTS-12Hz-1.7B-Base"), std::string::npos)
      << running.commandLine;

  // A restart stops the server, clears the error and counts afresh.
  auto restart = call("POST", "/api/fw/qwen3tts/restart");
  ASSERT_EQ(restart.status(), 200) << restart.body();
  EXPECT_FALSE(json(restart)["running"].get<bool>());
  EXPECT_TRUE(corvane::test::waitUntil([&] { return gone(running.pid); }, 60s));
  // Three more starts are possible only because the restart set the count back; otherwise the ends
  // counted before would cut the loop short.
  endsThreeTimes();
  auto cleared = call("POST", "/api/fw/qwen3tts/restart");
  ASSERT_EQ(cleared.status(), 200) << cleared.body();
  // Here the error is empty at once, whereas after a model change it stayed until the next start.
  EXPECT_EQ(json(cleared)["error"], "") << cleared.body();
  started();

  // An install while one runs is refused with its reason.
  standin(R"({"cuda": true, "uv_delay": 1})");
  ASSERT_EQ(call("POST", "/api/fw/qwen3tts/install").status(), 200);
  auto refused = call("POST", "/api/fw/qwen3tts/install");
  EXPECT_EQ(refused.status(), 409);
  EXPECT_EQ(json(refused)["error"], "already installing");
  // The installation is awaited so that it is not still writing to the folder when the test is
  // taken down.
  ASSERT_TRUE(corvane::test::waitUntil([] { return !qwenStatus()["installing"].get<bool>(); }, 120s));
}

TEST_F(LocalSettingsRoutes, PiperInstallsTheVoicesAskedForOrTheStarterOnes) {
  const std::vector<std::string> starter = {"en_US-amy-medium", "en_US-joe-medium", "en_US-kristin-medium",
                                            "en_US-l2arctic-medium", "en_US-ryan-medium"};
  // The voices must be on the file server before an install asks for them. John is served too but
  // is not one of the starter voices, so he shows whether a choice was followed.
  for (const auto& name : starter) voice(name);
  voice("en_US-john-medium");
  struct Case {
    const char* body;
    // The second list has six names: John from the first case and the five starters. An unreadable
    // body counts as no choice, and installing adds to the voices that are there.
    std::vector<std::string> voices;  // installed after it
  } cases[] = {{R"({"voices":["en_US-john-medium"]})", {"en_US-john-medium"}},
               {"not json",
                {"en_US-amy-medium", "en_US-joe-medium", "en_US-john-medium", "en_US-kristin-medium",
                 "en_US-l2arctic-medium", "en_US-ryan-medium"}}};
  for (const auto& c : cases) {
    auto reply = call("POST", "/api/fw/piper/install", c.body);
    ASSERT_EQ(reply.status(), 200) << reply.body();
    // The reply says only that the installation began; how it went is read from the status route
    // once "installing" is false.
    EXPECT_EQ(json(reply), Json({{"ok", true}}));
    ASSERT_TRUE(
        corvane::test::waitUntil([&] { return !json(call("GET", "/api/fw/piper"))["installing"].get<bool>(); }, 60s));
    Json status = json(call("GET", "/api/fw/piper"));
    EXPECT_EQ(status["error"], "") << c.body;
    EXPECT_EQ(status["state"], "installed") << c.body;
    // The order counts in this comparison. John was installed first but stands between Joe and
    // Kristin, so the status lists voices by name.
    EXPECT_EQ(status["voices"], Json(c.voices)) << c.body;
  }
}

}  // namespace
}  // namespace corvane::speech::test
