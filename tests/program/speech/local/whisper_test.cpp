// The local Whisper server with a stand-in whisper.cpp server (werkzeug parses our multipart request,
// pocketsphinx writes down the WAV) from a fixture release on the loopback file server: choosing the
// release's build, the pinned fallback, the installation, a start that waits for the server, quick
// exits, and push-to-talk of an espeak-ng sentence through the mod API's hotkeys to the player's line.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/audio_memory.h"
#include "program/ai/calllog.h"
#include "program/config/config.h"
#include "program/base/hub.h"
#include "program/dialogue/dialogue_log.h"
#include "program/speech/local/stt.h"
#include "program/speech/local/whisper_server.h"
#include "program/speech/playback.h"
#include "program/speech/wav.h"
#include "tests/program/speech/local/local_fixture.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/child_process.h"

namespace corvane::speech::test {
namespace {

// Takes the local Whisper engine from the choice of a build in a release list, through
// installation and start, to a spoken sentence that ends up as the player's line. Two kinds of
// time meet here: the engine sleeps on a manual clock, while the server it starts is a real
// process that needs real time. The helpers therefore move the clock when the starting thread
// sleeps on it and the server has either begun to listen or ended. Outcomes are read from the
// engine's status, the feed and the requests the fake server recorded. The push-to-talk tests add
// a microphone in memory and a running site, so hotkeys and dashboard calls go over HTTP.
const std::string kSentence = "where is the nearest hospital";

// The address and digest are fillers: the choice is judged by the name alone.
ReleaseAsset asset(std::string name) { return {name, "https://example.invalid/" + name, "abc"}; }

// With a GPU the newer CUDA build wins although 11.8.0 comes first in the list, and 11.8.0 is
// taken when it is alone. Names match in either case, and an arm64 archive is refused even if its
// name ends in x64. A CPU request gets the BLAS build when there is no plain one, but no CUDA
// build: with just CUDA, arm64 and source archives nothing is picked.
TEST(PickWhisperAsset, TakesTheBuildTheGpuChoiceWants) {
  const std::vector<ReleaseAsset> full = {asset("whisper-v1.8.3-src.tar.gz"),
                                          asset("whisper-bin-Win32.zip"),
                                          asset("whisper-blas-bin-x64.zip"),
                                          asset("whisper-cublas-11.8.0-bin-x64.zip"),
                                          asset("whisper-cublas-12.4.0-bin-x64.zip"),
                                          asset("whisper-bin-x64.zip"),
                                          asset("whisper-bin-arm64.zip")};
  struct Case {
    std::vector<ReleaseAsset> assets;
    bool gpu;
    std::string want;
  } cases[] = {
      {full, true, "whisper-cublas-12.4.0-bin-x64.zip"},
      {full, false, "whisper-bin-x64.zip"},
      {{asset("whisper-cublas-11.8.0-bin-x64.zip"), asset("whisper-bin-x64.zip")},
       true,
       "whisper-cublas-11.8.0-bin-x64.zip"},
      {{asset("WHISPER-BIN-X64.ZIP"), asset("whisper-cublas-12.4.0-bin-x64.zip")}, false, "WHISPER-BIN-X64.ZIP"},
      {{asset("whisper-blas-bin-x64.zip"), asset("whisper-bin-arm64-x64.zip")}, false, "whisper-blas-bin-x64.zip"},
      // Only CPU archives: the CPU build also when the GPU build was asked for.
      {{asset("whisper-blas-bin-x64.zip"), asset("whisper-bin-x64.zip")}, true, "whisper-bin-x64.zip"},
      {{asset("whisper-cublas-12.4.0-bin-x64.zip"), asset("whisper-bin-arm64.zip"), asset("src.zip")}, false, ""},
      {{}, true, ""},
  };
  for (const auto& c : cases) {
    auto picked = pickWhisperAsset(c.assets, c.gpu);
    // An empty name in the table stands for "nothing picked".
    EXPECT_EQ(picked ? picked->Name : "", c.want) << c.want << " gpu " << c.gpu;
  }
}

// Serves a release build, a pinned build and a model from one loopback server. The two builds have
// different paths, so the request counts tell which one an installation fetched.
class Whisper : public LocalFixture {
 protected:
  void SetUp() override {
    LocalFixture::SetUp();
    // A port of its own for each test, which the configuration below hands to the server.
    port = freePort();
    auto& table = downloadTable();
    table.WhisperReleases = files.url("/repos/ggml-org/whisper.cpp/releases");
    table.WhisperModels = files.url("/models/");
    table.WhisperReleasePage = files.url("/releases/tag/v1.8.2");
    releaseDigest = serve("/download/v1.8.3/whisper-bin-x64.zip", {"whisper-zip"});
    table.WhisperCPU = {files.url("/pinned/whisper-bin-x64.zip"),
                        serve("/pinned/whisper-bin-x64.zip", {"whisper-zip"})};
    serve("/models/ggml-tiny.en.bin", {"model", "11"});
    updateConfig([&](Config& c) {
      c.WhisperPort = port;
      c.PlayerName = "Jason";
      c.STTProvider = "openai";  // the installation makes it the local server
    });
  }
  // One release with a single archive, in the shape of GitHub's list. With an empty digest the
  // field is left out altogether, as opposed to being sent empty.
  Json release(const std::string& tag, const std::string& name, const std::string& url, const std::string& digest,
               bool draft = false, bool prerelease = false) {
    Json a{{"name", name}, {"browser_download_url", url}};
    if (!digest.empty()) a["digest"] = "sha256:" + digest;
    return Json{{"tag_name", tag}, {"draft", draft}, {"prerelease", prerelease}, {"assets", Json::array({a})}};
  }
  // Sets what the release list answers; a test calls it before installing, or lets the list fail
  // to force the pinned build.
  void list(Json releases) { files.answer("/repos/ggml-org/whisper.cpp/releases", 200, releases.dump()); }
  // The threads of the dashboard's requests that may start the server (none without a site).
  virtual std::vector<std::thread::id> routeThreads() { return {}; }
  // Whether whoever starts the server sleeps on the clock: the supervisor, one of the engine's own tasks
  // (an installation) or a request to the dashboard.
  bool engineParked() {
    if (supervisor.parked(manual)) return true;
    for (auto thread : whisperTaskThreads())
      if (manual.parked(thread)) return true;
    for (auto thread : routeThreads())
      if (manual.parked(thread)) return true;
    return false;
  }
  // Advances the manual clock in the start's probe steps until the condition holds. A server that was
  // started gets the real time it needs to listen or to end before the clock moves on.
  bool advanceUntil(const std::function<bool()>& done, int steps = 400) {
    // At most 400 steps of 500 ms, which is 200 s on the manual clock however long the real waits
    // take.
    for (int i = 0; i < steps; ++i) {
      if (done()) return true;
      // A step made before the starter sleeps wouldn't count towards that sleep. The condition is
      // part of the wait, because the starter may finish without sleeping again.
      if (!corvane::test::waitUntil([&] { return done() || engineParked(); }, 30s)) return false;
      if (done()) return true;
      // A process that has ended counts as well as one that listens; otherwise a crashing server
      // would hold the loop for the full 30 s.
      if (!corvane::test::waitUntil([&] { return done() || !running() || listening(); }, 30s)) return false;
      manual.advance(500ms);
    }
    // The last step may have been the one that met the condition.
    return done();
  }
  bool listening() {
    return corvane::test::readFile(folder / "whisper/server.log").find("listening") != std::string::npos;
  }
  bool running() { return whisperStatus()["running"].get<bool>(); }
  // How often the feed said the server answered its start's probe.
  int answeredStarts() {
    // The feed keeps its earlier items, so callers compare with a count taken beforehand instead
    // of expecting a fixed number.
    int n = 0;
    for (const auto& item : feedSnapshot()) n += item.Text == "Local Whisper speech-to-text is running";
    return n;
  }
  // Installs and waits until the started server answered.
  void installed(const std::string& model = "ggml-tiny.en.bin") {
    // Taken before the installation begins, so that a quick start can't slip in ahead of it.
    const int before = answeredStarts();
    ASSERT_TRUE(installWhisper(model, false));
    // The installation is over once it has started the server again.
    ASSERT_TRUE(advanceUntil([&] {
      // Waits for the installation to end and for either a new answered start or an error. The
      // error ends the wait early; the checks after it then fail with the status in the message.
      Json status = whisperStatus();
      return !status["installing"].get<bool>() &&
             (answeredStarts() > before || !status["error"].get<std::string>().empty());
    })) << whisperStatus().dump();
    ASSERT_TRUE(running()) << whisperStatus().dump();
    ASSERT_GT(answeredStarts(), before) << whisperStatus().dump();
  }
  // The folder of the installed server program, where the fake server also keeps its settings and
  // its log. It is meaningful once something is installed.
  std::filesystem::path standinFolder() { return whisperExe().parent_path(); }
  std::vector<Json> serverRecords() { return records(standinFolder() / "requests.jsonl"); }
  // Each start of the fake server leaves a record with its arguments; the records of requests have
  // no such key and aren't counted.
  int starts() {
    int n = 0;
    for (const auto& r : serverRecords()) n += r.contains("args");
    return n;
  }

  int port = 0;
  std::string releaseDigest;
};

TEST_F(Whisper, TheReleaseListGivesABuildOnlyWithItsDigest) {
  const std::string url = files.url("/download/v1.8.3/whisper-bin-x64.zip");
  list(Json::array({release("v2.0.0-rc", "whisper-bin-x64.zip", url, releaseDigest, false, true),
                    release("v1.9.0", "whisper-bin-x64.zip", url, releaseDigest, true),
                    release("v1.8.3", "whisper-bin-x64.zip", url, releaseDigest)}));
  // This call asks for the list and returns an address with its digest; the archive itself isn't
  // fetched.
  auto picked = whisperAssetURL(false);
  EXPECT_EQ(picked.URL, url);
  EXPECT_EQ(picked.SHA256, releaseDigest);
  auto asked = files.requests().back();
  EXPECT_EQ(asked.target, "/repos/ggml-org/whisper.cpp/releases?per_page=30");
  EXPECT_EQ(asked.headers["accept"], "application/vnd.github+json");
  EXPECT_EQ(asked.headers["user-agent"], "Corvane/2.1.26");

  list(Json::array({release("v1.8.3", "whisper-bin-x64.zip", url, "")}));
  EXPECT_EQ(whisperAssetURL(false).URL, downloadTable().WhisperCPU.URL) << "a build without a digest is not taken";
  // A list that can't be had leads to the pinned build, and the GPU choice still decides which of
  // the two pinned ones.
  files.answer("/repos/ggml-org/whisper.cpp/releases", 500, "{}");
  EXPECT_EQ(whisperAssetURL(false).SHA256, downloadTable().WhisperCPU.SHA256);
  EXPECT_EQ(whisperAssetURL(true).URL, downloadTable().WhisperGPU.URL);
  EXPECT_EQ(whisperAssetURL(true).Name, "whisper-cublas-12.4.0-bin-x64.zip");
}

TEST_F(Whisper, InstallsFromTheListAndStartsWaitingForTheServer) {
  EXPECT_EQ(whisperStatus()["state"], "not installed");
  list(Json::array(
      {release("v1.8.3", "whisper-bin-x64.zip", files.url("/download/v1.8.3/whisper-bin-x64.zip"), releaseDigest)}));
  installed();
  Json status = whisperStatus();
  EXPECT_EQ(status["state"], "running");
  EXPECT_EQ(status["url"], "http://127.0.0.1:" + std::to_string(port) + "/v1");
  // SetUp chose another provider, so being in use shows that the installation switched to the
  // local server.
  EXPECT_TRUE(status["in_use"].get<bool>());
  EXPECT_EQ(status["models"].size(), 6u);
  EXPECT_EQ(status["models"][1]["sha256"], "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002");
  EXPECT_FALSE(status["models"][0].contains("sha256"));
  EXPECT_EQ(C()->STTProvider, "whisper_local");
  EXPECT_TRUE(C()->WhisperAutoStart);
  EXPECT_EQ(C()->WhisperModel, "ggml-tiny.en.bin");
  // The archive is removed once it has been unpacked.
  EXPECT_FALSE(std::filesystem::exists(folder / "whisper" / "whisper-bin-x64.zip"));
  // The server got the arguments of the whisper.cpp server, in its own folder.
  Json args = serverRecords().front();
  // A process reports its working folder with symbolic links resolved, so the expected path is
  // resolved too.
  EXPECT_EQ(args["cwd"], std::filesystem::canonical(standinFolder()).string());
  std::vector<std::string> got = args["args"];
  // Nine arguments are fixed and compared in order; the tenth is the number of threads, which
  // depends on the machine and is held to a range of 2 to 8.
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(
      std::vector<std::string>(got.begin(), got.begin() + 9),
      (std::vector<std::string>{"-m", (folder / "whisper/models/ggml-tiny.en.bin").string(), "--host", "127.0.0.1",
                                "--port", std::to_string(port), "--inference-path", "/v1/audio/transcriptions", "-t"}));
  int threads = std::stoi(got[9]);
  EXPECT_GE(threads, 2);
  EXPECT_LE(threads, 8);
}

TEST_F(Whisper, AFailedBuildFallsBackToThePinnedOneAndADamagedModelIsRefused) {
  // Nothing is served under /gone/, so the listed build fails to download and the installation
  // goes on to the pinned one.
  list(Json::array({release("v1.8.3", "whisper-bin-x64.zip", files.url("/gone/whisper-bin-x64.zip"), releaseDigest)}));
  installed();
  EXPECT_EQ(files.count("/pinned/whisper-bin-x64.zip"), 1);
  // The fallback's server is stopped first, so the second installation begins with nothing
  // running.
  stopWhisper();
  // The recommended model has its published digest: the fixture's file is not that file.
  serve("/models/ggml-base.en.bin", {"model", "11"});
  // The model is given as an address, but its file name is what counts: the error below is a
  // digest mismatch, so the bytes came from the file server and not from a host that can't be
  // resolved.
  ASSERT_TRUE(installWhisper("https://example.invalid/models/ggml-base.en.bin", false));
  // The download fails before a server is started, so no clock has to be moved here.
  ASSERT_TRUE(corvane::test::waitUntil([] { return !whisperStatus()["installing"].get<bool>(); }, 60s));
  Json status = whisperStatus();
  EXPECT_EQ(status["error"], "downloading the ggml-base.en.bin model: the download is damaged (checksum mismatch)");
  EXPECT_EQ(status["state"], "install failed");
  EXPECT_EQ(status["selected_model"], "ggml-base.en.bin");
  EXPECT_FALSE(std::filesystem::exists(folder / "whisper/models/ggml-base.en.bin"));
  EXPECT_FALSE(std::filesystem::exists(folder / "whisper/models/ggml-base.en.bin.part"));
  // The build is still there from the first installation, but the selected model isn't, and both
  // are needed.
  EXPECT_FALSE(whisperInstalled());
}

TEST_F(Whisper, APinnedBuildThatFailsTellsHowToInstallByHand) {
  files.answer("/repos/ggml-org/whisper.cpp/releases", 500, "{}");
  // With the list failing and the pinned digest wrong, no source is left, and the message has to
  // tell the user what to do.
  downloadTable().WhisperCPU.SHA256 = std::string(64, 'f');
  ASSERT_TRUE(installWhisper("", false));
  ASSERT_TRUE(corvane::test::waitUntil([] { return !whisperStatus()["installing"].get<bool>(); }, 60s));
  // The comparison stops at the start of the text, since a folder path follows.
  std::string error = whisperStatus()["error"];
  EXPECT_EQ(error.rfind("downloading whisper-bin-x64.zip: the download is damaged (checksum mismatch). Manual install: "
                        "download whisper-bin-x64.zip from " +
                            files.url("/releases/tag/v1.8.2") + " (v1.8.2 has it) and unzip it into ",
                        0),
            0u)
      << error;
  EXPECT_TRUE(whisperExe().empty()) << "a damaged archive is never unpacked";
}

TEST_F(Whisper, AServerThatKeepsCrashingIsTriedThreeTimes) {
  list(Json::array(
      {release("v1.8.3", "whisper-bin-x64.zip", files.url("/download/v1.8.3/whisper-bin-x64.zip"), releaseDigest)}));
  installed();
  stopWhisper();
  // The fake server reads this file from its own folder, so it has to be written after the
  // installation has unpacked the program there.
  corvane::test::writeFile(standinFolder() / "standin.json", R"({"crash": true})");
  // The installation has already started the server once, so the attempts are counted from here.
  const int before = starts();
  startSupervisor("runWhisper", [](std::stop_token stop) { runWhisper(stop); });
  for (int attempt = 1; attempt <= 3; ++attempt) {
    // The start is recorded before the crash, which is why the count rises even though the server
    // doesn't last.
    ASSERT_TRUE(advanceUntil([&] { return starts() == before + attempt; })) << attempt;
    // Its end is seen before the clock moves on, as it would be within the 20 s.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return !running(); }, 30s));
  }
  // 120 steps of 500 ms are a further 60 s on the manual clock, ample room for a fourth attempt if
  // one were due.
  for (int i = 0; i < 120; ++i) {
    // Each step waits until the supervisor sleeps again, so it gets to look at every moment
    // instead of being jumped over.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return supervisor.parked(manual); }, 30s));
    manual.advance(500ms);
  }
  EXPECT_EQ(starts(), before + 3);
  EXPECT_EQ(whisperStatus()["error"].get<std::string>().rfind("whisper-server stopped (exit status 1): ", 0), 0u)
      << whisperStatus()["error"];
  // The message carries what the server printed, not just its exit status.
  EXPECT_NE(whisperStatus()["error"].get<std::string>().find("failed to load the model"), std::string::npos);
}

// The installation starts the server again once it is done; a pass of the supervisor meanwhile (here
// when the installation has just switched the recogniser on) starts none of its own.
TEST_F(Whisper, TheSupervisorStartsNoServerWhileTheInstallationRestartsIt) {
  list(Json::array(
      {release("v1.8.3", "whisper-bin-x64.zip", files.url("/download/v1.8.3/whisper-bin-x64.zip"), releaseDigest)}));
  // This local name hides the fixture's own supervisor, which advanceUntil asks about, so the test
  // moves the clock by itself further down.
  auto supervisor =
      corvane::test::startWatchedTask(program, "runWhisper", [](std::stop_token stop) { runWhisper(stop); });
  // The supervisor has made its first pass and sleeps before the installation begins.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return supervisor.parked(manual); }, 30s));
  // Empty means that no pass was seen, which is a different failure from a pass that found a
  // server running.
  std::optional<bool> runningMeanwhile;
  std::atomic<bool> passed{false};
  std::atomic<std::thread::id> installer{};
  // Runs on the installation's own thread, inside its change of the configuration. The
  // installation is thus held at this very point while the supervisor gets its turn.
  auto during = configPoints().changed.connect([&](const ConfigRef& before, const ConfigRef& after) {
    // Other changes to the configuration also come through here; the one that counts is the switch
    // to the local server.
    if (before->STTProvider == after->STTProvider || after->STTProvider != "whisper_local") return;
    installer = std::this_thread::get_id();
    // Wakes the supervisor with a jump of 10 s; once it sleeps again its pass is over and the
    // state can be read.
    manual.advance(10s);
    if (corvane::test::waitUntil([&] { return supervisor.parked(manual); }, 30s)) runningMeanwhile = running();
    passed = true;
  });
  ASSERT_TRUE(installWhisper("ggml-tiny.en.bin", false));
  // The values set in the handler may be read once this flag is up, because it is written last.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return passed.load(); }, 120s)) << whisperStatus().dump();
  // The installation's start probes the server on the clock: it moves on while the installation waits
  // there, once the server listens (or has ended).
  ASSERT_TRUE(corvane::test::waitUntil(
      [&] {
        if (!whisperStatus()["installing"].get<bool>()) return true;
        // Moves the clock just when the installing thread sleeps on it, so the supervisor's sleep
        // isn't run down while the server is still coming up.
        if (manual.parked(installer.load()) && (listening() || !running())) manual.advance(500ms);
        return false;
      },
      120s))
      << whisperStatus().dump();
  ASSERT_TRUE(runningMeanwhile.has_value()) << "the supervisor made no pass during the installation";
  EXPECT_FALSE(*runningMeanwhile) << "the supervisor started a server while the installation was restarting it";
  EXPECT_TRUE(running()) << whisperStatus().dump();
  // One start and one answer in all: the installation's own.
  EXPECT_EQ(starts(), 1);
  EXPECT_EQ(answeredStarts(), 1);
}

TEST_F(Whisper, TheSupervisorLeavesAnEngineThatIsNotInstalled) {
  serve("/models/tiny.bin", {"model", "10"});
  startSupervisor("runWhisper", [](std::stop_token stop) { runWhisper(stop); });
  // Several passes of the supervisor, none of which may try to start a program that isn't there.
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_EQ(whisperStatus()["state"], "not installed");
  EXPECT_FALSE(whisperStatus()["running"].get<bool>());
}

// Whisper with a microphone and a site. The release list is already set, so a test can begin with
// installed().
class PushToTalk : public Whisper {
 protected:
  void SetUp() override {
    Whisper::SetUp();
    list(Json::array(
        {release("v1.8.3", "whisper-bin-x64.zip", files.url("/download/v1.8.3/whisper-bin-x64.zip"), releaseDigest)}));
    // The microphone takes its time from the manual clock, so samples arrive as the test advances
    // it and not as real time passes.
    audio = std::make_shared<platform::MemoryAudio>([this] { return manual.steadyNow().time_since_epoch(); });
    setAudioSystem(audio);
    ASSERT_TRUE(spokenWAV(kSentence, folder / "said.wav"));
    auto said = parseWAV(corvane::test::readFile(folder / "said.wav"));
    ASSERT_TRUE(said);
    spoken = *said;
    // routeThreads() reads the site, so it has to exist before a test waits through advanceUntil.
    site.emplace();
  }
  // Lets the clock helpers also notice a dashboard request that sleeps while it starts the server.
  std::vector<std::thread::id> routeThreads() override { return site->server().handlerThreads(); }
  // The mod API's hotkey through curl; the HTTP status.
  std::string hotkey(const std::string& name) {
    // curl writes the status to its output and the answer's body to another file, so this file
    // holds just the three digits.
    auto out = folder / "curl.out";
    corvane::test::ChildProcess curl("/usr/bin/curl",
                                     {"-sS", "--noproxy", "*", "-o", (folder / "body").string(), "-w", "%{http_code}",
                                      "-X", "POST", "-H", "X-Corvane-Mod: test", site->url("/api/v1/hotkeys/" + name)},
                                     {}, out.string());
    EXPECT_TRUE(curl.wait(30s).has_value());
    return corvane::test::readFile(out);
  }
  // Holds the key while the manual clock plays the recording to the microphone.
  void holdAndSpeak() {
    audio->setMicrophone(spoken.Data);
    ASSERT_EQ(hotkey("record-speech-pressed"), "200");
    // The microphone's collector, a background piece, takes what came every 30 ms.
    for (double t = 0; t < spoken.duration() + 0.5; t += 0.03) {
      // Without this wait the clock could run ahead of the collector, which has to be waiting for
      // its next 30 ms.
      ASSERT_TRUE(corvane::test::waitForPiecesDueIn(program, manual, {30ms}));
      manual.advance(30ms);
    }
    ASSERT_EQ(hotkey("record-speech-released"), "200");
  }
  // The first line in the log that the player spoke by voice, or nothing; callers poll it until
  // the transcription has come back.
  std::optional<dialogue::DLine> voiceLine() {
    for (const auto& line : dialogue::dialogueLog())
      if (line.SpeakerID == "player" && line.Source == "voice") return line;
    return std::nullopt;
  }

  std::shared_ptr<platform::MemoryAudio> audio;
  PCM spoken;
  std::optional<web::test::Site> site;
};

TEST_F(PushToTalk, ASpokenSentenceReachesThePlayersLineAsWords) {
  installed();
  holdAndSpeak();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return voiceLine().has_value(); }, 60s));
  // One word is enough: the recogniser may mishear others, and the test is about the path the
  // words take.
  EXPECT_NE(voiceLine()->Text.find("hospital"), std::string::npos) << voiceLine()->Text;
  Json request = serverRecords().back();
  // The order counts in this comparison: the text fields come first and the file last.
  EXPECT_EQ(request["fields"], Json::array({"model", "language", "response_format", "file"}));
  EXPECT_EQ(request["values"]["model"], "whisper-1");
  EXPECT_EQ(request["values"]["language"], "en");
  EXPECT_EQ(request["values"]["response_format"], "json");
  // The call log holds the transcription.
  bool logged = false;
  for (const auto& call : ai::listCalls())
    if (call->Kind == "stt") {
      logged = true;
      EXPECT_EQ(call->URL, "http://127.0.0.1:" + std::to_string(port) + "/v1/audio/transcriptions");
      // The entry describes the audio by its length; the exact number of seconds is left open.
      EXPECT_NE(call->Input.find("s of microphone audio"), std::string::npos);
      EXPECT_EQ(call->Status, 200);
    }
  EXPECT_TRUE(logged);
}

// Each round changes two settings at once. Without hints no prompt is sent; with them the prompt
// names the player from SetUp, "Names: Jason.". An empty language drops its field instead of
// sending it empty.
TEST_F(PushToTalk, NameHintsGoToTheLocalServerOnlyWhenAskedFor) {
  installed();
  for (bool hints : {false, true}) {
    updateConfig([&](Config& c) {
      c.STTNameHintsLocal = hints;
      c.STTLanguage = hints ? "" : "en";
    });
    auto text = transcribeHint(spoken, nameHints());
    ASSERT_TRUE(text) << text.error().message;
    Json request = serverRecords().back();
    if (hints) {
      EXPECT_EQ(request["fields"], Json::array({"model", "response_format", "prompt", "file"}));
      EXPECT_EQ(request["values"]["prompt"], "Names: Jason.");
    } else {
      EXPECT_EQ(request["fields"], Json::array({"model", "language", "response_format", "file"}));
    }
  }
}

TEST_F(PushToTalk, ATapIsDroppedAndAnAnswerThatIsNotJsonIsAnError) {
  installed();
  audio->setMicrophone(spoken.Data);
  // The clock doesn't move between press and release, so the recording has no length.
  ASSERT_EQ(hotkey("record-speech-pressed"), "200");
  ASSERT_EQ(hotkey("record-speech-released"), "200");
  // Compared again at the end of the test, where a transcription of the tap would have raised it.
  const auto requests = serverRecords().size();
  // A server that answers 200 with something else: an error with its notice, not silence.
  files.answer("/v1/audio/transcriptions", 200, "<html>a proxy's page</html>", "text/html");
  updateConfig([&](Config& c) {
    Provider other;
    other.ID = "other";
    other.Name = "Other server";
    // Ends in a slash on purpose, to show that joining it with the request's path doesn't double
    // it.
    other.BaseURL = files.url("/v1/");
    c.Providers.push_back(other);
    c.STTProvider = "other";
  });
  auto text = transcribeHint(spoken, "");
  ASSERT_FALSE(text);
  // The status was 200, so the body alone shows that something is wrong; the message quotes its
  // beginning.
  EXPECT_EQ(text.error().message.rfind("the speech-to-text answer wasn't the expected JSON: <html>", 0), 0u);
  EXPECT_EQ(files.requests().back().target, "/v1/audio/transcriptions") << "no double slash";
  EXPECT_EQ(serverRecords().size(), requests) << "the tap was never transcribed";
}

// The dashboard's Whisper page through curl: the stop turns the automatic start off, the start clears
// the quick exits and waits for the server, a second installation while one runs is refused.
TEST_F(PushToTalk, TheWhisperRoutesStopStartAndRefuseASecondInstallation) {
  installed();
  // Returns the running curl instead of waiting for it, because a start doesn't answer until the
  // clock has moved. The calls share their output files, so one has to be answered before the next
  // is made.
  auto route = [&](const std::string& method, const std::string& path, const std::string& json = "") {
    std::vector<std::string> args = {"-sS",          "--noproxy", "*",    "-o", (folder / "route.body").string(), "-w",
                                     "%{http_code}", "-X",        method, "-H", "Content-Type: application/json"};
    if (!json.empty()) args.insert(args.end(), {"--data-binary", json});
    args.push_back(site->url(path));
    return std::make_unique<corvane::test::ChildProcess>("/usr/bin/curl", args, std::map<std::string, std::string>{},
                                                         (folder / "route.out").string());
  };
  // Waits for the call and joins status and body, as in "200 {...}", without the line ends at the
  // close of the body.
  auto answer = [&](std::unique_ptr<corvane::test::ChildProcess> call) {
    EXPECT_TRUE(call->wait(60s).has_value());
    std::string body = corvane::test::readFile(folder / "route.body");
    while (!body.empty() && body.back() == '\n') body.pop_back();
    return corvane::test::readFile(folder / "route.out") + " " + body;
  };
  EXPECT_EQ(answer(route("POST", "/api/fw/whisper/stop")), R"(200 {"ok":true})");
  EXPECT_FALSE(C()->WhisperAutoStart);
  EXPECT_FALSE(running());
  const int before = answeredStarts();
  auto start = route("POST", "/api/fw/whisper/start");
  // The request is still open here; its thread sleeps on the clock between probes and goes on as
  // the clock is advanced.
  ASSERT_TRUE(advanceUntil([&] { return answeredStarts() > before; }));
  EXPECT_EQ(answer(std::move(start)), R"(200 {"ok":true})");
  EXPECT_TRUE(running());
  // Cuts off the status and the blank, four characters, to leave the JSON.
  EXPECT_EQ(Json::parse(answer(route("GET", "/api/fw/whisper")).substr(4))["state"], "running");
  // The release list is held, so the first installation is still running at the second.
  const int asked = files.count("/repos/ggml-org/whisper.cpp/releases");
  files.hold("/repos/ggml-org/whisper.cpp/releases");
  updateConfig([](Config& c) { c.WhisperGpu = true; });  // a changed choice fetches the build again
  EXPECT_EQ(answer(route("POST", "/api/fw/whisper/install", R"({"model":"ggml-tiny.en.bin","gpu":false})")),
            R"(200 {"ok":true})");
  // Once the held request has arrived, the installation is sure to be in progress when the second
  // one is asked for.
  ASSERT_TRUE(
      corvane::test::waitUntil([&] { return files.count("/repos/ggml-org/whisper.cpp/releases") > asked; }, 30s));
  EXPECT_EQ(answer(route("POST", "/api/fw/whisper/install", "{}")), R"(409 {"error":"already installing"})");
  files.release("/repos/ggml-org/whisper.cpp/releases");
  // Lets the released installation run to its end, so that it isn't cut off when the test is torn
  // down.
  ASSERT_TRUE(advanceUntil([&] { return !whisperStatus()["installing"].get<bool>() && running(); }));
}

// Nothing is installed, so nothing listens on the port. The message names the address with the
// configured port and ends in the connection's own error, which is why just its start is compared.
TEST_F(PushToTalk, TheLocalServersAddressFollowsItsPort) {
  updateConfig([&](Config& c) { c.STTProvider = "whisper_local"; });
  auto text = transcribeHint(spoken, "");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message.rfind("the local Whisper server isn't running: install or start it on the dashboard's "
                                       "Whisper page (POST http://127.0.0.1:" +
                                           std::to_string(port) + "/v1/audio/transcriptions: ",
                                       0),
            0u)
      << text.error().message;
}

}  // namespace
}  // namespace corvane::speech::test
