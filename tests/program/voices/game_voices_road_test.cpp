// The road of a game line through the installed program, in real time: the plug-in stand-in reports a
// person's line ("vspeech", "vspeechend") while the game's sound, an espeak-ng sentence, plays into the
// game-audio stream the capture reads. The harvest keeps the clip in the voice's folder, the whisper.cpp
// server stand-in writes the words down, and they reach the dialogue log, the feed, lines.txt and the
// person's voice examples.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fmt/format.h>

#include "platform/posix/game_audio_stream.h"
#include "program/ai/calllog.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/base/port.h"
#include "program/config/config.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/voices_port.h"
#include "program/link/game_state.h"
#include "program/link/link_server.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/speech/loopback.h"
#include "program/speech/wav.h"
#include "program/voices/harvest.h"
#include "program/voices/install.h"
#include "program/voices/library.h"
#include "program/voices/pitch.h"
#include "program/voices/reference.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/voices/game_sound.h"
#include "tests/program/voices/voices_fixture.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::voices::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kGamePid = 424242;

class GameVoicesRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
    program.setFolder(folder.path());
    loadConfig(folder.path());
    ai::initCallLog(folder / "logs");
    voices::install(program);
    whisper.start(folder.path());
    updateConfig([&](Config& c) {
      Provider stt;
      stt.ID = "whisper_standin";
      stt.Name = "Whisper stand-in";
      stt.BaseURL = fmt::format("http://127.0.0.1:{}/v1", whisper.port);
      c.Providers.push_back(stt);
      c.STTProvider = "whisper_standin";
      c.STTLanguage = "en";
      c.TTSEngine = "off";
    });
    pipe = corvane::test::uniquePipeName();
    program.startTask("gameLink", [name = pipe](std::stop_token stop) { runGameLink(stop, name); });
    player = std::make_unique<standin::Player>(pipe, trace);
    step("connect 30");
    step(fmt::format("hello pid={}", kGamePid));
    step("expect KEYS within 20000");
    // Started once the game's process is known, so that its first check starts the capture.
    auto harvester = startupSteps().tasks.named("runHarvester");
    ASSERT_EQ(harvester.size(), 1u);
    program.startTask("runHarvester", harvester[0].run);
  }
  void TearDown() override {
    sound.reset();
    player.reset();
    program.stop();
  }

  void step(std::string_view line) {
    auto done = player->step(line);
    ASSERT_TRUE(done) << line << ": " << done.error().message << "\n" << trace.str();
  }
  void snapshot(const std::string& id, bool male) {
    ms += 1000;
    step("send " + corvane::test::SnapshotLine()
                       .ms(ms)
                       .gameTimer(ms)
                       .focused()
                       .player(corvane::test::SnapPlayer()
                                   .id(standin::entityId(0, 1))
                                   .at(0, 0, 0)
                                   .heading(0)
                                   .hp(200)
                                   .set("maxhp", 200))
                       .camera(0, -2, 1.5)
                       .person(corvane::test::SnapPerson(id)
                                   .at(3, 2, 0)
                                   .heading(0)
                                   .model(1885233650)
                                   .male(male)
                                   .human()
                                   .hp(200)
                                   .dead(false)
                                   .relationship(0))
                       .vehicles()
                       .line());
  }
  std::vector<std::int16_t> spoken(const std::string& voice, const std::string& text) {
    return spokenSamples(folder.path(), voice, text);
  }
  // The person says a line of the game's own, reported to the program as the plug-in reports it; returns
  // once its end went out.
  void speak(const std::string& id, const std::string& voice, const std::string& text) {
    if (!sound) sound = std::make_unique<GameSound>(platform::posix::gameAudioFifo(kGamePid));
    std::atomic<bool> ended = false;
    std::mutex stepMutex;
    auto send = [&](const std::string& line) {
      std::lock_guard lock(stepMutex);
      ASSERT_TRUE(player->step(line));
    };
    sound->say(
        spoken(voice, text),
        [&, id] { send(fmt::format(R"(send {{"t":"vspeech","id":"{}","h":0,"player":false}})", id)); },
        [&, id] {
          send(fmt::format(R"(send {{"t":"vspeechend","id":"{}"}})", id));
          ended = true;
        });
    ASSERT_TRUE(corvane::test::waitUntil([&] { return ended.load(); }, 30s));
  }
  std::vector<std::string> feedOf(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& item : feedSnapshot())
      if (item.Kind == kind) out.push_back(item.Text);
    return out;
  }

  corvane::test::TempFolder folder{"game-voices"};
  Program program;
  DashboardHold hold;
  WhisperStandin whisper;
  std::string pipe;
  std::ostringstream trace;
  std::unique_ptr<standin::Player> player;
  std::unique_ptr<GameSound> sound;
  long long ms = 0;
};

TEST_F(GameVoicesRoad, APersonsLineBecomesAVoiceSampleAndItsWords) {
  const std::string id = standin::entityId(1, 1);
  snapshot(id, true);
  ASSERT_TRUE(corvane::test::waitUntil([] { return speech::loopbackRunning(); }, 30s)) << harvestStatus().dump();
  sound = std::make_unique<GameSound>(platform::posix::gameAudioFifo(kGamePid));
  std::atomic<bool> ended = false;
  const std::string start = fmt::format(R"(send {{"t":"vspeech","id":"{}","h":0,"player":false}})", id);
  const std::string end = fmt::format(R"(send {{"t":"vspeechend","id":"{}"}})", id);
  std::mutex stepMutex;
  auto send = [&](const std::string& line) {
    std::lock_guard lock(stepMutex);
    ASSERT_TRUE(player->step(line));
  };
  const std::vector<std::int16_t> said = spoken("en+m3", "where is the nearest hospital");
  const double lineSeconds = static_cast<double>(said.size()) / kRate;
  sound->say(
      said, [&] { send(start); },
      [&] {
        send(end);
        ended = true;
      });
  ASSERT_TRUE(corvane::test::waitUntil([&] { return ended.load(); }, 30s));

  // The clip: 24 kHz mono in the voice's folder, peak 0.7 of full scale.
  const std::string hash = npcs::voiceHash(npcs::npcSnapshot(id).GameVoice);
  const fs::path voiceFolder = voicesFolder() / "game" / hash;
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !sampleFiles(hash).empty(); }, 30s)) << harvestStatus().dump();
  const fs::path clip = sampleFiles(hash).front();
  EXPECT_TRUE(clip.filename().string().starts_with("harvest-")) << clip;
  EXPECT_EQ(run("soxi", {"-r", clip.string()}).output, "24000\n");
  EXPECT_EQ(run("soxi", {"-c", clip.string()}).output, "1\n");
  Ran stat = run("sox", {clip.string(), "-n", "stat"});
  auto at = stat.output.find("Maximum amplitude:");
  ASSERT_NE(at, std::string::npos) << stat.output;
  EXPECT_NEAR(std::stod(stat.output.substr(at + 18)), 0.7, 0.01);
  // The cut: the line with 150 ms before and 250 ms after.
  EXPECT_NEAR(std::stod(run("soxi", {"-D", clip.string()}).output), lineSeconds + 0.4, 0.1);
  EXPECT_EQ(harvestStatus()["saved"], 1);

  // The words: a game line in the dialogue log, the feed and lines.txt.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !feedOf("vanilla").empty(); }, 60s))
      << corvane::test::readFile(folder / "whisper.log");
  std::optional<dialogue::DLine> line;
  for (const auto& l : dialogue::dialogueLog())
    if (l.Source == "vanilla") line = l;
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->Vanilla);
  EXPECT_EQ(line->SpeakerID, id);
  EXPECT_EQ(line->Context, "game line");
  // The recogniser's words for the clip at 16 kHz, as the program sends it. They change with the clip's
  // exact start (the resampling interpolates), so they are taken from the clip itself, not from the script.
  auto pcm = speech::parseWAV(corvane::test::readFile(clip));
  ASSERT_TRUE(pcm);
  const fs::path clip16 = folder / "clip16.wav";
  corvane::test::writeFile(clip16, speech::makeWAV(resample(*pcm, 16000)));
  Ran heard = run("pocketsphinx_continuous", {"-infile", clip16.string(), "-logfn", "/dev/null"});
  ASSERT_EQ(heard.status, 0) << heard.output;
  std::istringstream words(heard.output);
  std::string word, expected;
  while (words >> word) expected += (expected.empty() ? "" : " ") + word;
  EXPECT_EQ(line->Text, expected);
  ASSERT_EQ(feedOf("vanilla").size(), 1u);
  EXPECT_EQ(feedOf("vanilla")[0], "\"" + line->Text + "\" [game line]");
  EXPECT_EQ(corvane::test::readFile(voiceFolder / "lines.txt"), line->Text + "\n");
  // The person's voice examples for the next prompt.
  Json examples = portOf<dialogue::VoicesPort>()->voiceLines(npcs::npcSnapshot(id), 6);
  EXPECT_EQ(examples, Json::array({line->Text}));
}

// A voice whose folder was full takes clips again once clips are gone from it, whoever removed them.
TEST_F(GameVoicesRoad, AFullVoiceFolderTakesClipsAgainOnceClipsAreRemoved) {
  const std::string id = standin::entityId(1, 1);
  snapshot(id, true);
  ASSERT_TRUE(corvane::test::waitUntil([] { return speech::loopbackRunning(); }, 30s)) << harvestStatus().dump();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !npcs::npcSnapshot(id).Key.empty(); }, 60s));  // the snapshot is in
  const std::string hash = npcs::voiceHash(npcs::npcSnapshot(id).GameVoice);
  const fs::path voiceFolder = voicesFolder() / "game" / hash;
  fs::create_directories(voiceFolder);
  for (int i = 0; i < 10; ++i)
    corvane::test::writeFile(voiceFolder / fmt::format("harvest-{}.wav", i), std::string(44 + 48000, '\0'));

  // Full: the line is written down but kept nowhere.
  speak(id, "en+m3", "where is the nearest hospital");
  ASSERT_TRUE(corvane::test::waitUntil([&] { return feedOf("vanilla").size() == 1; }, 60s))
      << corvane::test::readFile(folder / "whisper.log");
  EXPECT_EQ(sampleFiles(hash).size(), 10u);
  EXPECT_EQ(harvestStatus()["saved"], 0);

  // The user clears the folder by hand; the next line is kept.
  for (const auto& file : sampleFiles(hash)) fs::remove(file);
  speak(id, "en+m3", "the bus station is closed today");
  // The count goes up just after the clip is written.
  EXPECT_TRUE(
      corvane::test::waitUntil([&] { return !sampleFiles(hash).empty() && harvestStatus()["saved"] == 1; }, 30s))
      << harvestStatus().dump();
  EXPECT_EQ(sampleFiles(hash).size(), 1u);
}

}  // namespace
}  // namespace corvane::voices::test
