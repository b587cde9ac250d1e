// Pocket TTS from a clean folder with the uv stand-in (a fixture archive on the loopback file server)
// and stub torch and pocket_tts modules speaking with espeak-ng, driven by its supervisor on the manual
// clock: the installation and its fallback, the shipped server script, the stock voices measured and
// split at 160 Hz, stock, library and reference lines, the crash limit, the dashboard's routes through
// curl, and another voice engine stopping it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include "program/base/hub.h"
#include "program/npcs/npc.h"
#include "program/speech/local/pocket.h"
#include "program/speech/local/pocket_state.h"
#include "program/speech/local/refclip.h"
#include "program/speech/synth.h"
#include "program/speech/wav.h"
#include "tests/program/speech/local/local_fixture.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/child_process.h"

namespace corvane::speech::test {
namespace {

const std::set<std::string> kMen = {"bill_boerst", "charles", "george", "javert",         "jean",
                                    "marius",      "michael", "paul",   "peter_yearsley", "stuart_bell"};

class Pocket : public LocalFixture {
 protected:
  void SetUp() override {
    LocalFixture::SetUp();
    // A port found at run time keeps the server from colliding with another one on the same
    // machine.
    port = freePort();
    auto& table = downloadTable();
    table.UV = {files.url("/astral/uv.zip"), serve("/astral/uv.zip", {"uv-zip"})};
    table.TorchCPUIndex = files.url("/whl/cpu");
    updateConfig([&](Config& c) {
      c.TTSEngine = "pockettts";
      c.PocketttsPort = port;
      c.HFToken = "hf_secret_token_1234";
    });
    std::filesystem::create_directories(folder / "pockettts");
    // The site starts last, so its routes find the download table and the configuration already
    // filled in.
    site.emplace();
  }
  void supervise() {
    startSupervisor("runPocket", [](std::stop_token stop) { runPocket(stop); });
  }
  Json status() { return pocketStatus(); }
  std::vector<Json> uvCalls() { return records(folder / "pockettts/uv/calls.jsonl"); }
  std::vector<Json> stub() { return records(folder / "pockettts/standin-pocket.jsonl"); }
  // Counts the model loads on record. Each server start that gets as far as loading adds one, so a
  // difference between two counts tells how many starts lie between them.
  int loads() {
    int n = 0;
    for (const auto& r : stub()) n += r.contains("load");
    return n;
  }
  // Replaces the switches as a whole: uv_fail makes matching uv calls fail, uv_delay slows them,
  // crash ends the server while it loads. Writing {} turns them off again.
  void standin(const std::string& json) { corvane::test::writeFile(folder / "pockettts/standin.json", json); }
  // From the supervisor's first pass to a server that says it is ready.
  void setUpAndStart() {
    supervise();
    pass(3s);
    // The wait also ends on an error, so a failed installation is reported at once instead of
    // after 120 s. The assertion that follows tells the two outcomes apart.
    ASSERT_TRUE(corvane::test::waitUntil(
        [&] { return pocketInstalled() || !status()["error"].get<std::string>().empty(); }, 120s))
        << status().dump();
    ASSERT_TRUE(pocketInstalled()) << status().dump();
    untilReady();
  }
  // The supervisor starts the server on its clock; the model loads in real time.
  void untilReady() {
    // Each pass moves the supervisor on, at most 20 times, until the process runs. If it never
    // does, the loop just ends and the wait below fails with the status printed.
    for (int i = 0; i < 20 && !status()["running"].get<bool>(); ++i) pass();
    // The ready field may be absent from the status, and value() then reads it as false.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return status().value("ready", false); }, 120s)) << status().dump();
  }
  // curl against the dashboard's routes; the status code, and the body in body.
  std::string curl(const std::string& method, const std::string& path, const std::string& json = "") {
    std::vector<std::string> args = {"-sS", "--noproxy",    "*",  "-o",  (folder / "body").string(),
                                     "-w",  "%{http_code}", "-X", method};
    // An empty json sends no body and no content type. With --data-binary curl passes the text on
    // unchanged.
    if (!json.empty()) args.insert(args.end(), {"-H", "Content-Type: application/json", "--data-binary", json});
    args.push_back(site->url(path));
    corvane::test::ChildProcess call("/usr/bin/curl", args, {}, (folder / "curl.out").string());
    // EXPECT is used because GoogleTest's ASSERT macros return without a value, which a function
    // returning a string can't do. Both files are read after curl has ended, when they are
    // complete.
    EXPECT_TRUE(call.wait(30s).has_value());
    body = corvane::test::readFile(folder / "body");
    return corvane::test::readFile(folder / "curl.out");
  }
  // The server's health straight from it, without the program's token.
  long healthWithoutToken() {
    corvane::test::ChildProcess call(
        "/usr/bin/curl", {"-s", "--noproxy", "*", "-o", "/dev/null", "-w", "%{http_code}", pocketURL() + "/health"}, {},
        (folder / "health.out").string());
    EXPECT_TRUE(call.wait(30s).has_value());
    std::string code = corvane::test::readFile(folder / "health.out");
    // curl writes 000 when it gets no response, which also turns into 0, so 0 means no answer in
    // either case.
    return code.empty() ? 0 : std::stol(code);
  }

  int port = 0;
  std::string body;
  // Optional so that it can be built at the end of SetUp. As the last member it is destroyed
  // first, before the rest of the fixture.
  std::optional<web::test::Site> site;
};

TEST_F(Pocket, SetsItselfUpFromACleanFolderAndMeasuresItsVoices) {
  // The first attempt at installing torch passes --torch-backend, so failing on that argument
  // forces the fallback with the separate index.
  standin(R"({"uv_fail": ["--torch-backend"]})");
  setUpAndStart();
  const std::string uv = (folder / "pockettts/uv/uv").string();
  const std::string python = (folder / "pockettts/venv/bin/python").string();
  // The installation: Python, the CPU-only torch from its own index after the first step failed, the
  // engine from the default index, the model check, the marker.
  auto calls = uvCalls();
  // The calls are read by position below, so the test must stop here if there are fewer than five.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[0]["args"], Json::array({"venv", "--python", "3.12", (folder / "pockettts/venv").string()}));
  EXPECT_EQ(calls[1]["args"], Json::array({"pip", "install", "--python", python, "--torch-backend", "cpu", "pocket-tts",
                                           "numpy", "soundfile"}));
  EXPECT_EQ(calls[2]["args"],
            Json::array({"pip", "install", "--python", python, "torch", "--index-url", files.url("/whl/cpu")}));
  EXPECT_EQ(calls[3]["args"], Json::array({"pip", "install", "--python", python, "pocket-tts", "numpy", "soundfile"}));
  EXPECT_EQ(calls[4]["args"], Json::array({"pip", "install", "--python", python, "soundfile"}))
      << "the repair at the start";
  // Python, the cache and the working folder all stay under the engine's own folder. The two
  // searches prove that no call mixes package indexes: torch comes from its CPU index in a step of
  // its own.
  for (const auto& call : calls) {
    EXPECT_EQ(call["cwd"], std::filesystem::canonical(folder / "pockettts").string());
    EXPECT_EQ(call["env"]["UV_LINK_MODE"], "copy");
    EXPECT_EQ(call["env"]["UV_CACHE_DIR"], (folder / "pockettts/uv-cache").string());
    EXPECT_EQ(call["env"]["UV_PYTHON_INSTALL_DIR"], (folder / "pockettts/python").string());
    std::string args = call["args"].dump();
    EXPECT_EQ(args.find("extra-index-url"), std::string::npos);
    EXPECT_EQ(args.find("unsafe-best-match"), std::string::npos);
  }
  EXPECT_EQ(calls[1]["env"]["HF_TOKEN"], "hf_secret_token_1234");
  EXPECT_EQ(corvane::test::readFile(folder / "pockettts/installed.ok"), "ok 2.8.0+standin 24000\n");
  EXPECT_EQ(corvane::test::readFile(folder / "pockettts/soundfile.ok"), "ok\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "pockettts/uv.zip"));
  std::string log = corvane::test::readFile(folder / "pockettts/install.log");
  EXPECT_NE(log.find("\n> " + uv + " venv --python 3.12 "), std::string::npos) << log;
  EXPECT_NE(log.find("\n> " + python + " -c import torch;from pocket_tts import TTSModel;"), std::string::npos);
  EXPECT_NE(log.find("error: no wheels fit this request (--torch-backend)"), std::string::npos);
  EXPECT_NE(log.find("\n> repair: uv pip install soundfile\n"), std::string::npos);
  bool announced = false;
  // Other lines may have followed in the feed, so the whole of it is searched and not just the
  // last entry.
  for (const auto& item : feedSnapshot()) announced |= item.Text == "Pocket-TTS is set up";
  EXPECT_TRUE(announced);

  // The shipped script runs hidden in its folder, with its environment and a token of its own.
  EXPECT_EQ(corvane::test::readFile(folder / "pockettts/server.py").find("Corvane's Pocket TTS server"), 3u);
  auto server = processWith((folder / "pockettts/server.py").string());
  ASSERT_TRUE(server);
  EXPECT_EQ(server->folder, std::filesystem::canonical(folder / "pockettts"));
  EXPECT_EQ(server->environment["HF_HOME"], (folder / "pockettts/hf").string());
  EXPECT_EQ(server->environment["HF_TOKEN"], "hf_secret_token_1234");
  EXPECT_EQ(server->environment["PYTHONUNBUFFERED"], "1");
  EXPECT_EQ(server->environment["PYTHONIOENCODING"], "utf-8");
  EXPECT_EQ(server->environment["CORVANE_SERVER_TOKEN"].size(), 32u);
  EXPECT_NE(server->commandLine.find("--port " + std::to_string(port) + " --threads 2"), std::string::npos);
  // A process that leads its own group has a group id equal to its process id, and a signal to
  // that group also reaches children that stayed in it.
  EXPECT_EQ(::getpgid(server->pid), server->pid) << "a process group of its own";
  EXPECT_EQ(healthWithoutToken(), 403) << "the server answers only the program";
  EXPECT_TRUE(corvane::test::waitUntil(
      [&] {
        return corvane::test::readFile(folder / "pockettts/server.log")
                   .find("listening on 127.0.0.1:" + std::to_string(port)) != std::string::npos;
      },
      30s));

  // Ready with cloning; the voices are measured in the background and split at 160 Hz.
  pass();
  EXPECT_TRUE(pocketCloneOn());
  // Both conditions are needed: the count can reach 21 while the measuring still counts as
  // running.
  ASSERT_TRUE(corvane::test::waitUntil(
      [&] { return status()["voices_measured"] == 21 && !status()["measuring"].get<bool>(); }, 120s))
      << status().dump();
  auto measured = Json::parse(corvane::test::readFile(folder / "pockettts/voices.json"));
  ASSERT_EQ(measured.size(), 21u);
  std::vector<std::string> men;
  for (const auto& [id, hz] : measured.items()) {
    // Compares two truth values, so it fails both for a man at or above 160 Hz and for a woman
    // below it.
    EXPECT_EQ(hz.get<double>() < kPocketSplitHz, kMen.contains(id)) << id << " " << hz;
    // The JSON object is walked in key order, so men comes out alphabetically, and pocketPool must
    // return the same order.
    if (kMen.contains(id)) men.push_back("pvoice:" + id);
  }
  EXPECT_EQ(pocketPool(true), men);
  EXPECT_EQ(pocketPool(false).size(), 11u);
  EXPECT_FALSE(pocketMale("pvoice:alba"));
  EXPECT_TRUE(pocketMale("javert"));
  Json shown = status();
  EXPECT_EQ(shown["state"], "ready");
  EXPECT_TRUE(shown["has_token"].get<bool>());
  EXPECT_EQ(shown.dump().find("hf_secret"), std::string::npos) << "the token itself is never shown";
  EXPECT_EQ(shown["server"]["sample_rate"], 24000);
}

TEST_F(Pocket, SpeaksStockLibraryAndReferenceLinesAsWAVsSoxReads) {
  // The ready-made library: one Cuban woman with a preview longer than a clip may be, one voice whose
  // accent the engine leaves out.
  std::filesystem::create_directories(folder / "voices/bundled/library");
  corvane::test::writeFile(folder / "voices/bundled/designed.json",
                           R"({"voices": [{"voice_id": "lib/rosa", "male": false, "age": 31, "accent": "Cuban"},
                                          {"voice_id": "lib/nigel", "male": true, "age": 50, "accent": "British"}]})");
  ASSERT_TRUE(spokenWAV("Well hello there. I have been waiting for you for a long time, and the sun is going down "
                        "over the water. Are you coming with me or not? Make up your mind, the bus leaves at nine.",
                        folder / "voices/bundled/library/rosa.wav", 24000));
  ASSERT_TRUE(spokenWAV("Good evening.", folder / "voices/bundled/library/nigel.wav", 24000));
  std::filesystem::create_directories(folder / "voices/npc");
  ASSERT_TRUE(spokenWAV("This is my own voice, recorded for the clone.", folder / "voices/npc/sam-1.wav", 24000));
  // The recordings and the library list are in place before the supervisor starts.
  setUpAndStart();
  pass();
  ASSERT_TRUE(pocketCloneOn());
  // Of the two library voices the British one is dropped, which leaves rosa.
  ASSERT_EQ(pocketLibrary().size(), 1u);

  npcs::NPC rosa;
  rosa.Key = "rosa-7";
  rosa.Male = false;
  rosa.Age = 30;
  npcs::NPC sam;
  sam.Key = "sam-1";
  sam.Male = true;
  // The string names the sex, the source and the entry: f, lib, lib/rosa. The person is 30 and the
  // library voice 31, so the ages needn't be equal. The next person's key matches the recording
  // sam-1.wav, which gives the npc form.
  EXPECT_EQ(pocketVoiceFor(rosa), "pref:f:lib:lib/rosa");
  EXPECT_EQ(pocketVoiceFor(sam), "pref:m:npc:sam-1");
  // A person's own recording ranks above a library voice, 2 against 1.
  EXPECT_EQ(pocketVoiceRank("pref:f:lib:lib/rosa"), 1);
  EXPECT_EQ(pocketVoiceRank("pref:m:npc:sam-1"), 2);

  const std::filesystem::path outside = folder / "outside.wav";
  ASSERT_TRUE(spokenWAV("A voice from somewhere else.", outside, 24000));
  int n = 0;
  // Covers the forms a voice may take: a stock voice with and without its prefix, clones with and
  // without a sex, an unknown name and a plain path. Even the unknown name has to produce a spoken
  // line.
  for (const std::string& voice :
       {std::string("pvoice:alba"), pocketVoiceFor(rosa), pocketVoiceFor(sam), std::string("pref:npc:sam-1"),
        std::string("marius"), std::string("nobody-at-all"), outside.string()}) {
    auto audio = pocketSpeech("Out of my way, I'm in a hurry.", voice);
    ASSERT_TRUE(audio) << voice << ": " << audio.error().message;
    auto file = folder / ("line" + std::to_string(n++) + ".wav");
    corvane::test::writeFile(file, makeWAV(*audio));
    // sox prints the length in seconds, so a damaged header makes the command fail or gives a
    // wrong number on the next line.
    ASSERT_TRUE(run("sox --i -D " + quoted(file.string()) + " > " + quoted((folder / "sox.out").string()))) << voice;
    EXPECT_GT(std::stod(corvane::test::readFile(folder / "sox.out")), 0.5) << voice;
  }
  // Each clone has one clip named by its recordings, at most 12 s, prepared once beside it.
  for (auto [key, files] : {std::pair{std::string("lib:lib/rosa"),
                                      std::vector<std::string>{(folder / "voices/bundled/library/rosa.wav").string()}},
                            {"npc:sam-1", {(folder / "voices/npc/sam-1.wav").string()}}}) {
    // Here files is the list of recordings from the loop and hides the fixture's file server. The
    // clip's name is computed from that list, so the test can predict it.
    auto clip = folder / "pockettts/refs" / (clipSignature(files) + ".wav");
    ASSERT_TRUE(std::filesystem::exists(clip)) << key;
    EXPECT_EQ(*pocketRefWAV(key), clip);
    auto pcm = parseWAV(corvane::test::readFile(clip));
    ASSERT_TRUE(pcm);
    // The limit is 12 s; the extra 0.01 s leaves room for rounding to whole samples.
    EXPECT_LE(pcm->duration(), 12.01) << key;
    auto companion = clip;
    companion.replace_extension(".safetensors");
    EXPECT_TRUE(std::filesystem::exists(companion)) << key;
    int prepared = 0;
    // Records of other kinds have no such field and count as zero. The voice sam-1 was spoken
    // twice above, with and without a sex, and still has to show a single preparation.
    for (const auto& r : stub()) prepared += r.value("prepared", "") == clip.string();
    EXPECT_EQ(prepared, 1) << key;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "outside.safetensors")) << "companions only inside refs";
  EXPECT_FALSE(pocketRefWAV("npc:nobody"));
  EXPECT_EQ(pocketRefWAV("npc:nobody").error().message, "no reference recording for npc:nobody");
  // A clone that cannot be made falls back to a stock voice of its sex, the same one every time.
  auto fallback = pocketSpeech("Hi.", "pref:f:npc:nobody");
  // The missing recording gives an error when asked for directly, but a spoken line still
  // succeeds.
  ASSERT_TRUE(fallback) << fallback.error().message;
  // The dispatch remembers the better voice.
  updateConfig([](Config& c) { c.KeepFirstVoice = true; });
  EXPECT_TRUE(synthesizeNPC(rosa, "Through the dispatch.", "", ""));
}

TEST_F(Pocket, ThreeCrashesKeepItDownUntilTheRestartRoute) {
  setUpAndStart();
  // The crash is switched on after a healthy start, so the installation and the first load aren't
  // affected by it.
  standin(R"({"crash": true})");
  const int before = loads();
  ASSERT_EQ(curl("POST", "/api/fw/pockettts/restart"), "200");
  for (int crash = 1; crash <= 3; ++crash) {
    pass();
    // The load is recorded before the process ends. Waiting for running to turn false as well
    // makes sure the crash has been noticed before the next pass.
    ASSERT_TRUE(
        corvane::test::waitUntil([&] { return loads() == before + crash && !status()["running"].get<bool>(); }, 60s))
        << crash;
  }
  pass();
  pass();
  // The two extra passes gave the supervisor the chance to start a fourth time, and the count
  // shows that it didn't.
  EXPECT_EQ(loads(), before + 3);
  std::string error = status()["error"];
  EXPECT_EQ(error.rfind("the Pocket-TTS server stopped (exit status 3): ", 0), 0u) << error;
  EXPECT_NE(error.find("stand-in: the model crashed while loading"), std::string::npos) << error;
  standin("{}");
  ASSERT_EQ(curl("POST", "/api/fw/pockettts/restart"), "200");
  // The restart clears the old error right away, before the new server is ready.
  EXPECT_EQ(Json::parse(body)["error"], "");
  untilReady();
}

TEST_F(Pocket, TheSettingsRoutesKeepTheMaskedTokenAndThreadsOutOfRange) {
  setUpAndStart();
  auto token = [] { return C()->HFToken; };
  // The dashboard shows the token masked. Saving the form sends the mask back, and that must leave
  // the stored token as it was.
  ASSERT_EQ(curl("POST", "/api/fw/pockettts/settings", R"({"hf_token": "••••1234"})"), "200");
  EXPECT_EQ(token(), "hf_secret_token_1234");
  // 0 and 17 are both out of range. The request still gets 200, but the value stays at 2 and the
  // server keeps running.
  for (const char* threads : {R"({"threads": 0})", R"({"threads": 17})"}) {
    ASSERT_EQ(curl("POST", "/api/fw/pockettts/settings", threads), "200");
    EXPECT_EQ(C()->PocketttsThreads, 2) << threads;
    EXPECT_TRUE(Json::parse(body)["running"].get<bool>()) << "nothing changed, nothing restarted";
  }
  ASSERT_EQ(curl("POST", "/api/fw/pockettts/settings", R"({"threads": 4, "clone": false})"), "200");
  EXPECT_EQ(C()->PocketttsThreads, 4);
  EXPECT_FALSE(C()->PocketttsClone);
  // The reply comes after the old server has stopped and before the supervisor has started the new
  // one, which untilReady() does below.
  EXPECT_FALSE(Json::parse(body)["running"].get<bool>()) << "a new thread count restarts the server";
  EXPECT_EQ(curl("POST", "/api/fw/pockettts/settings", "not json"), "400");
  EXPECT_EQ(Json::parse(body)["error"], "bad request");
  untilReady();
  EXPECT_EQ(status()["server"]["threads"], 4);
  EXPECT_FALSE(pocketCloneOn());
  // Two install requests in a row: the second is refused while the first runs.
  standin(R"({"uv_delay": 2})");
  ASSERT_EQ(curl("POST", "/api/fw/pockettts/install"), "200");
  EXPECT_TRUE(Json::parse(body)["installing"].get<bool>());
  // The delay of the uv calls keeps the first installation going long enough for this second
  // request to meet it.
  EXPECT_EQ(curl("POST", "/api/fw/pockettts/install"), "409");
  EXPECT_EQ(Json::parse(body)["error"], "already setting up");
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !status()["installing"].get<bool>(); }, 120s));
  EXPECT_EQ(curl("GET", "/api/fw/pockettts"), "200");
  // The refused request leaves no error behind in the engine's status.
  EXPECT_EQ(Json::parse(body)["error"], "");
}

TEST_F(Pocket, AnotherEngineStopsTheServerAndSwitchingBackStartsIt) {
  setUpAndStart();
  updateConfig([](Config& c) { c.TTSEngine = "windows"; });
  // One pass is enough for the supervisor to notice the other engine and end the process.
  pass();
  EXPECT_FALSE(status()["running"].get<bool>());
  EXPECT_FALSE(pocketCloneOn());
  EXPECT_FALSE(processWith((folder / "pockettts/server.py").string()).has_value());
  EXPECT_EQ(status()["state"], "installed (starts when Pocket-TTS is the voice engine)");
  auto notReady = pocketSpeak("Hello.", "alba");
  ASSERT_FALSE(notReady);
  EXPECT_EQ(notReady.error().message.rfind("Pocket-TTS isn't ready yet: the server isn't answering (", 0), 0u);
  updateConfig([](Config& c) { c.TTSEngine = "pockettts"; });
  // The installation is still there, so switching back needs a start and no new setup.
  untilReady();
}

TEST(PocketVoices, PoolsAndSexesBeforeAndAfterMeasuring) {
  corvane::test::TempFolder folder("pocket-voices");
  Program program;
  program.setFolder(folder.path());
  loadConfig(folder.path());
  auto& e = pocketEngine();
  EXPECT_EQ(pocketPool(true).size(), 21u) << "nothing measured: all 21 in both";
  EXPECT_EQ(pocketPool(false).size(), 21u);
  EXPECT_TRUE(pocketMale("pvoice:alba")) << "an unmeasured voice counts as male";
  {
    // The lock covers just the change; the inner block releases it before the calls below read the
    // same state.
    std::lock_guard lock(e.state.mutex);
    // The values sit around the limit of 160 Hz: 110 is a man, 210 a woman, and exactly 160
    // already counts as a woman. A pitch of 0 puts a voice in neither pool, and once something is
    // measured the unmeasured voices drop out too.
    e.pitch = {{"alba", 210}, {"jean", 0}, {"javert", 110}, {"vera", 160}};
  }
  EXPECT_EQ(pocketPool(true), std::vector<std::string>{"pvoice:javert"});
  EXPECT_EQ(pocketPool(false), (std::vector<std::string>{"pvoice:alba", "pvoice:vera"}));
  EXPECT_TRUE(pocketMale("jean")) << "0 Hz: in neither pool, counted male";
  EXPECT_FALSE(pocketMale("pvoice:vera"));
  // A clone's sex comes from the letter in its string, and without one it counts as male.
  EXPECT_TRUE(pocketMale("pref:npc:x"));
  EXPECT_FALSE(pocketMale("pref:f:npc:x"));
  // The clone is usable by its form alone, although this test makes no recording for it; a stock
  // voice has to be one of the known names.
  EXPECT_TRUE(pocketUsable("pref:m:lib:x"));
  EXPECT_TRUE(pocketUsable("pvoice:anna"));
  EXPECT_FALSE(pocketUsable("pvoice:nobody"));
  npcs::NPC a;
  a.Key = "same-key";
  a.Male = true;
  // With one man measured the choice is certain. Two women are left, so the last check asks just
  // for the same answer twice.
  EXPECT_EQ(pocketVoiceFor(a), "pvoice:javert");
  a.Male = false;
  EXPECT_EQ(pocketVoiceFor(a), pocketVoiceFor(a));
}

}  // namespace
}  // namespace corvane::speech::test
