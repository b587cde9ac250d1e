// Qwen3-TTS with the uv stand-in and stub torch and qwen_tts modules: the CUDA fallback of the
// installation, the GPU check's verdicts, and a person's lines cloned first without and then with the
// transcript the stand-in whisper.cpp server (pocketsphinx) wrote of the reference clip.
#include <gtest/gtest.h>

#include "program/base/log.h"
#include "program/speech/local/qwen.h"
#include "program/speech/local/refclip.h"
#include "program/speech/synth.h"
#include "program/speech/wav.h"
#include "tests/program/speech/local/local_fixture.h"
#include "tests/support/child_process.h"

namespace corvane::speech::test {
namespace {

// Drives the Qwen3-TTS engine through an installation, a server run by its supervisor, and the
// reference clips made from a person's recordings. The fixture points the download table at a
// loopback file server; a test sets how the fake tools behave by writing standin.json, runs the
// engine, then reads back the JSON lines those tools logged. Installing and transcribing go on in
// the background, so the tests poll the status or wait for a file before they judge. Tests that
// need a transcript start the recogniser before they ask for the clip.
class Qwen : public LocalFixture {
 protected:
  void SetUp() override {
    LocalFixture::SetUp();
    port = freePort();
    auto& table = downloadTable();
    // The nested option puts uv in a folder inside the archive; the check for uv/uv in the first
    // test then shows that the installation brings it up to the expected place.
    table.UV = {files.url("/astral/uv.zip"), serve("/astral/uv.zip", {"uv-zip", "--nested"})};
    table.TorchCUDA128Index = files.url("/whl/cu128");
    updateConfig([&](Config& c) {
      c.TTSEngine = "qwen3tts";
      c.Qwen3ttsPort = port;
      c.Qwen3ttsLanguage = "";
    });
    // standin() writes into this folder before an installation has had the chance to make it.
    std::filesystem::create_directories(folder / "qwen3tts");
  }
  // Each call writes the whole file, so a switch from an earlier call is gone unless it is named
  // again.
  void standin(const std::string& json) { corvane::test::writeFile(folder / "qwen3tts/standin.json", json); }
  std::vector<Json> uvCalls() { return records(folder / "qwen3tts/uv/calls.jsonl"); }
  std::vector<Json> stub() { return records(folder / "qwen3tts/standin-qwen.jsonl"); }
  Json status() { return qwenStatus(); }
  // Returns when the installation is over, not when it has succeeded: a failure also clears
  // "installing". The caller has to look at the error or at qwenInstalled().
  void install() {
    ASSERT_TRUE(installQwen());
    ASSERT_TRUE(corvane::test::waitUntil([&] { return !status()["installing"].get<bool>(); }, 120s));
  }
  // The stand-in recogniser on its own port, as the program's local Whisper server.
  void recogniser() {
    auto archive = served.path() / "whisper.zip";
    ASSERT_TRUE(fixture({"whisper-zip", archive.string()}));
    ASSERT_TRUE(run("cd " + quoted(served.path().string()) + " && unzip -q whisper.zip"));
    corvane::test::writeFile(served.path() / "model.bin", "a model");
    whisperPort = freePort();
    // Kept in an optional so that the process starts just in the tests that ask for it and lives
    // until the fixture is destroyed.
    whisper.emplace(
        served.path().string() + "/Release/whisper-server",
        std::vector<std::string>{"-m", (served.path() / "model.bin").string(), "--port", std::to_string(whisperPort),
                                 "--inference-path", "/v1/audio/transcriptions"},
        std::map<std::string, std::string>{}, (served.path() / "whisper.out").string());
    updateConfig([&](Config& c) {
      c.STTProvider = "whisper_local";
      c.WhisperPort = whisperPort;
    });
    // Without this wait the first transcription could reach a port on which nothing listens yet.
    ASSERT_TRUE(corvane::test::waitUntil(
        [&] { return corvane::test::readFile(served.path() / "whisper.out").find("listening") != std::string::npos; },
        30s));
  }

  int port = 0;
  int whisperPort = 0;
  std::optional<corvane::test::ChildProcess> whisper;
};

TEST_F(Qwen, FallsBackToTheCudaIndexAndNeedsAGpu) {
  // Makes uv fail when it is given --torch-backend, which forces the second way of installing
  // torch.
  standin(R"({"uv_fail": ["--torch-backend"]})");
  install();
  const std::string python = (folder / "qwen3tts/venv/bin/python").string();
  auto calls = uvCalls();
  // Call 1 is the attempt that fails, call 2 fetches torch alone from the CUDA index, and call 3
  // adds the remaining packages without naming an index. A changed number of calls would shift
  // these positions.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1]["args"], Json::array({"pip", "install", "--python", python, "--torch-backend", "auto", "torch",
                                           "qwen-tts", "soundfile", "numpy"}));
  EXPECT_EQ(calls[2]["args"],
            Json::array({"pip", "install", "--python", python, "torch", "--index-url", files.url("/whl/cu128")}));
  EXPECT_EQ(calls[3]["args"], Json::array({"pip", "install", "--python", python, "qwen-tts", "soundfile", "numpy"}));
  EXPECT_TRUE(std::filesystem::exists(folder / "qwen3tts/uv/uv")) << "uv taken from the archive's own folder";
  // No GPU: the check's verdict, and nothing marked installed.
  EXPECT_EQ(status()["error"],
            "PyTorch is installed but doesn't see an NVIDIA GPU (2.8.0+standin False). Qwen3-TTS needs "
            "one; update the NVIDIA driver and install again");
  // The pip calls of the fallback went through, yet the engine doesn't count as installed: the GPU
  // check has the last word.
  EXPECT_FALSE(qwenInstalled());
  std::string log = corvane::test::readFile(folder / "qwen3tts/install.log");
  EXPECT_NE(log.find("\n> uv pip install --python " + python + " torch --index-url "), std::string::npos) << log;
  EXPECT_NE(log.find("\n> GPU check\n2.8.0+standin False"), std::string::npos) << log;
  // A broken PyTorch, then a GPU.
  standin(R"({"torch_broken": true})");
  install();
  // The text is what Python printed: the traceback and the import's own error.
  const std::string broken = status()["error"];
  // rfind with position 0 matches at the start or not at all, so this is a test for a prefix.
  EXPECT_EQ(broken.rfind("PyTorch didn't load: Traceback (most recent call last):\n", 0), 0u) << broken;
  EXPECT_TRUE(broken.ends_with("ImportError: stand-in: this torch build is broken")) << broken;
  standin(R"({"cuda": true})");
  install();
  EXPECT_EQ(status()["error"], "");
  EXPECT_TRUE(qwenInstalled());
  // The marker holds the line the GPU check printed: version, whether CUDA is available, and the
  // device.
  EXPECT_EQ(corvane::test::readFile(folder / "qwen3tts/installed.ok"), "2.8.0+standin True Stand-in GPU 0\n");
  EXPECT_EQ(status()["state"], "installed (starts when Qwen3-TTS is the voice engine)");
  EXPECT_EQ(status()["model"], "Qwen/Qwen3-TTS-12Hz-0.6B-Base");
  updateConfig([](Config& c) { c.Qwen3ttsModel = "1.7B"; });
  EXPECT_EQ(qwenModelID(), "Qwen/Qwen3-TTS-12Hz-1.7B-Base");
  // The delay keeps the first installation busy long enough for the second call to meet it.
  standin(R"({"cuda": true, "uv_delay": 1})");
  ASSERT_TRUE(installQwen());
  auto again = installQwen();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "already installing");
  // Lets the background installation finish before the fixture's folders and file server go away.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !status()["installing"].get<bool>(); }, 120s));
}

TEST_F(Qwen, ALineWithoutItsTranscriptThenALaterOneWithIt) {
  standin(R"({"cuda": true})");
  install();
  ASSERT_TRUE(qwenInstalled()) << status().dump();
  recogniser();
  std::filesystem::create_directories(folder / "voices/npc");
  ASSERT_TRUE(spokenWAV("where is the nearest hospital", folder / "voices/npc/dora-2.wav", 24000));
  // The reference's name comes from the path: voices/npc/dora-2.wav gives "npc:dora-2".
  EXPECT_EQ(qwenFirstReference(), "npc:dora-2");
  startSupervisor("runQwen", [](std::stop_token stop) { runQwen(stop); });
  pass(3s);
  // The supervisor starts the server on its clock; the model loads in real time.
  for (int i = 0; i < 20 && !status()["running"].get<bool>(); ++i) pass();
  // The model loads in a child process, which the manual clock doesn't govern, so this wait is in
  // real time.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return status().value("ready", false); }, 120s)) << status().dump();
  EXPECT_EQ(status()["server"]["dtype"], "bfloat16");

  auto first = qwenSpeech("Get in the car.", "npc:dora-2");
  ASSERT_TRUE(first) << first.error().message;
  // The clip is named by a signature of the list of recordings, so the test can work out its path
  // by itself. The transcript lies beside it with the extension .txt.
  const auto clip = folder / "qwen3tts/refs" / (clipSignature({(folder / "voices/npc/dora-2.wav").string()}) + ".wav");
  auto transcript = clip;
  transcript.replace_extension(".txt");
  // The first line was spoken without waiting for the transcript; the file's appearance shows that
  // the background transcription is done.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return std::filesystem::exists(transcript); }, 60s));
  // The recogniser stand-in may mishear the last words of the clip; what matters is that its words arrive.
  EXPECT_NE(corvane::test::readFile(transcript).find("where is"), std::string::npos)
      << corvane::test::readFile(transcript);
  auto second = qwenSpeech("Get in the car, now.", "npc:dora-2");
  ASSERT_TRUE(second) << second.error().message;
  std::vector<Json> prompts;
  // The stub logs other events too; a voice prompt is a record that has both of these keys.
  for (const auto& r : stub())
    if (r.contains("prompt") && r.contains("x_vector_only")) prompts.push_back(r);
  // One prompt for each of the two lines: the first uses the voice's vector alone with a null
  // text, the second is made anew with the transcript.
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_TRUE(prompts[0]["x_vector_only"].get<bool>());
  EXPECT_EQ(prompts[0]["ref_text"], nullptr);
  EXPECT_FALSE(prompts[1]["x_vector_only"].get<bool>());
  EXPECT_NE(prompts[1]["ref_text"].get<std::string>().find("where is"), std::string::npos);
  for (const auto& r : stub()) {
    if (r.contains("language")) {
      EXPECT_EQ(r["language"], "English") << "an empty language sends English";
    }
  }
  // Through the dispatch: a person with a reference set speaks with "qref:".
  npcs::NPC dora;
  // The key has to match the recording's file name for the dispatch to find "npc:dora-2".
  dora.Key = "dora-2";
  auto spoken = synthesizeNPC(dora, "Through the dispatch.", "", "");
  ASSERT_TRUE(spoken) << spoken.error().message;
  // The server answers only the program, and clones only the program's own clips.
  auto server = processWith((folder / "qwen3tts/server.py").string());
  ASSERT_TRUE(server);
  // The running server's own environment holds the token, so the test reads it from there.
  const std::string token = "X-Corvane-Token: " + server->environment["CORVANE_SERVER_TOKEN"];
  // Posts a clone request and returns just the HTTP status: curl drops the body and prints the
  // code, which lands in clone.out. The noproxy option keeps a proxy set in the environment out of
  // a loopback call.
  auto clone = [&](const std::string& refAudio, const std::string& header) {
    Json request{{"text", "Hello."}, {"ref_audio", refAudio}, {"key", "npc:dora-2"}};
    corvane::test::ChildProcess call("/usr/bin/curl",
                                     {"-s", "--noproxy", "*", "-o", "/dev/null", "-w", "%{http_code}", "-H", header,
                                      "--data-binary", request.dump(), qwenURL() + "/clone"},
                                     {}, (folder / "clone.out").string());
    EXPECT_TRUE(call.wait(30s).has_value());
    return corvane::test::readFile(folder / "clone.out");
  };
  EXPECT_EQ(clone(clip.string(), token), "200");
  EXPECT_EQ(clone(clip.string(), "X-Corvane-Token: guessed"), "403");
  // The token is right here, but the file is the recording itself, which lies outside the refs
  // folder.
  EXPECT_EQ(clone((folder / "voices/npc/dora-2.wav").string(), token), "400");
  // This path begins inside refs and climbs out: the first ".." cancels the clip's name, the next
  // two leave refs and qwen3tts, and the rest names the recording. Comparing the start of the text
  // would let it through.
  EXPECT_EQ(clone(clip.string() + "/../../../voices/npc/dora-2.wav", token), "400");
  EXPECT_FALSE(qwenSpeech("x", "game:ABCDEF12"));
  EXPECT_EQ(qwenSpeech("x", "game:ABCDEF12").error().message, "no reference recording for game:ABCDEF12");
}

TEST_F(Qwen, ADamagedClipIsMadeAgainFromTheRecordingsAndTranscribed) {
  recogniser();
  std::filesystem::create_directories(folder / "voices/npc");
  ASSERT_TRUE(spokenWAV("where is the nearest hospital", folder / "voices/npc/eli-3.wav", 24000));
  const auto clip = folder / "qwen3tts/refs" / (clipSignature({(folder / "voices/npc/eli-3.wav").string()}) + ".wav");
  auto transcript = clip;
  transcript.replace_extension(".txt");
  std::filesystem::create_directories(clip.parent_path());
  // A clip of these recordings cut short, as a crash while it was written leaves it.
  corvane::test::writeFile(clip, "RIFF");
  // Needs neither an installation nor the speech server: the clip is made from the recordings by
  // the program itself.
  auto first = qwenReference("npc:eli-3");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->Clip, clip) << "the same recordings keep their clip's name";
  auto audio = parseWAV(corvane::test::readFile(clip));
  ASSERT_TRUE(audio) << "the clip was not made again";
  // The four bytes written above hold no audio, so a duration over a second can only come from a
  // new clip.
  EXPECT_GT(audio->duration(), 1.0);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return std::filesystem::exists(transcript); }, 60s));
  // The first call returned before the transcript was there; a later call for the same person
  // carries it.
  auto later = qwenReference("npc:eli-3");
  ASSERT_TRUE(later);
  EXPECT_NE(later->Transcript.find("where is"), std::string::npos) << later->Transcript;
  bool told = false;
  for (const auto& line : recentLog())
    told = told || line.find("is damaged: made again from the recordings") != std::string::npos;
  EXPECT_TRUE(told);
}

TEST_F(Qwen, AClipThatCannotBeReadOrMadeFailsTheLineBeforeAnyTranscript) {
  recogniser();
  std::filesystem::create_directories(folder / "voices/npc");
  ASSERT_TRUE(spokenWAV("where is the nearest hospital", folder / "voices/npc/fay-4.wav", 24000));
  const auto clip = folder / "qwen3tts/refs" / (clipSignature({(folder / "voices/npc/fay-4.wav").string()}) + ".wav");
  // A folder where the clip belongs: it reads as damaged, and the clip made again cannot take its place.
  std::filesystem::create_directories(clip / "in-the-way");
  // Two rounds, because the first failure must not leave anything behind that lets the second line
  // pass. Each round tries the reference alone and then the whole speech call.
  for (int line = 0; line < 2; ++line) {
    auto reference = qwenReference("npc:fay-4");
    EXPECT_FALSE(reference) << "line " << line << ": no clip, no line";
    auto spoken = qwenSpeech("hello there", "npc:fay-4");
    EXPECT_FALSE(spoken) << "line " << line;
  }
  // The recogniser is running, so a missing log line isn't due to it being off: the failure came
  // before a transcription was tried.
  for (const auto& line : recentLog()) EXPECT_EQ(line.find("can't be transcribed"), std::string::npos) << line;
}

}  // namespace
}  // namespace corvane::speech::test
