// The system voice: voice specs and pools, and the resident helper (on Linux our espeak-ng helper
// speaking the same line protocol as the Windows script): a real line checked by sox, an unknown voice,
// a helper killed between lines, one that never starts. And a person's line through the real utterance
// queue: synthesised by the dispatch, played, and announced to the plug-in.
#include "program/speech/system_voice.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "program/ai/calllog.h"
#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"
#include "program/speech/synth.h"
#include "program/speech/utterances.h"
#include "program/speech/wav.h"
#include "tests/program/speech/speech_fixture.h"
#include "tests/program/speech/synth_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/wait.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

std::string commandOutput(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pipe) ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST(VoiceSpec, ParsesNameRateAndPitch) {
  struct Case {
    const char* spec;
    const char* name;
    int rate;
    const char* pitch;
  } cases[] = {{"Microsoft David", "Microsoft David", 0, "medium"},
               {" Zira @pitch=x-low", "Zira", 0, "x-low"},
               {"Zira@rate=-3, pitch = high ", "Zira", -3, "high"},
               {"@rate=2", "", 2, "medium"},
               {"Zira@rate=fast,volume=9,pitch,other=1", "Zira", 0, "medium"},
               {"", "", 0, "medium"}};
  for (const auto& c : cases) {
    auto spec = parseVoiceSpec(c.spec);
    EXPECT_EQ(spec.name, c.name) << c.spec;
    EXPECT_EQ(spec.rate, c.rate) << c.spec;
    EXPECT_EQ(spec.pitch, c.pitch) << c.spec;
  }
}

TEST(VoiceSpec, PoolsHoldFiveVariantsOfEachVoiceOfTheSex) {
  auto voices = parseVoicesLine("VOICES:David|Male; Zira|Female;|Male;broken;Mark|male");
  ASSERT_EQ(voices.size(), 3u);
  EXPECT_EQ(voices[1].name, "Zira");
  auto male = sapiPoolOf(voices, true);
  EXPECT_EQ(male,
            (std::vector<std::string>{"David", "David@pitch=low", "David@rate=1,pitch=x-low", "David@rate=-1,pitch=low",
                                      "David@rate=1,pitch=medium", "Mark", "Mark@pitch=low", "Mark@rate=1,pitch=x-low",
                                      "Mark@rate=-1,pitch=low", "Mark@rate=1,pitch=medium"}));
  EXPECT_EQ(sapiPoolOf(voices, false).back(), "Zira@pitch=high");
  // Nobody of that sex: every voice.
  EXPECT_EQ(sapiPoolOf({{"Zira", "Female"}, {"Hazel", "Female"}}, true).size(), 10u);
  EXPECT_TRUE(sapiPoolOf({}, true).empty());
}

TEST(VoiceSpec, RequestLinesStayOneLine) {
  ParsedVoiceSpec spec{"Zira", 2, "high"};
  std::string line = sapiRequestLine("Two\nlines \"quoted\" <b>&amp;", spec, "/tmp/out.wav");
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(
      Json::parse(line),
      Json({{"t", "Two\nlines \"quoted\" <b>&amp;"}, {"v", "Zira"}, {"r", 2}, {"p", "high"}, {"o", "/tmp/out.wav"}}));
}

// The helper may read its input in any code page: the line is ASCII, the text, voice and path arriving as
// escapes that JSON reads back whole.
TEST(VoiceSpec, RequestLinesAreAsciiWhateverTheTextHolds) {
  const std::string text = "Un caf\u00e9, \u201cquotes\u201d and \U0001F600";
  const std::string folder = "/tmp/voix-\u00e9t\u00e9/out.wav";
  std::string line = sapiRequestLine(text, {"Hortense \u00c9", 0, "medium"}, std::filesystem::path(folder));
  for (unsigned char c : line) ASSERT_LT(c, 0x80) << line;
  EXPECT_NE(line.find("caf\\u00e9, \\u201cquotes\\u201d"), std::string::npos) << line;
  Json read = Json::parse(line);
  EXPECT_EQ(read["t"], text);
  EXPECT_EQ(read["v"], "Hortense \u00c9");
  EXPECT_EQ(read["o"], folder);
}

class SystemVoice : public test::SynthFixture {
 protected:
  void SetUp() override {
    ::setenv("CORVANE_VOICE_HELPER", corvane::test::builtFile("corvane-voice").c_str(), 1);
    // Test programs run side by side: each keeps its line files in its own folder.
    ::setenv("CORVANE_RUNTIME_DIR", (folder / "rt").c_str(), 1);
    SynthFixture::SetUp();
  }
  void TearDown() override { sapiStop(); }
};

TEST_F(SystemVoice, TheHelperSpeaksALineThatSoxReads) {
  auto voices = sapiInstalled();
  ASSERT_FALSE(voices.empty());
  auto audio = sapiSpeak("The system voice needs no key at all.", "en-us@rate=1,pitch=low");
  ASSERT_TRUE(audio) << audio.error().message;
  EXPECT_EQ(audio->Rate, 22050);
  EXPECT_GT(audio->duration(), 1.0);
  auto path = folder / "line.wav";
  std::ofstream(path, std::ios::binary) << makeWAV(*audio);
  EXPECT_EQ(commandOutput("soxi -r " + path.string()), "22050");
  EXPECT_EQ(commandOutput("soxi -c " + path.string()), "1");
  EXPECT_NEAR(std::stod(commandOutput("soxi -D " + path.string())), audio->duration(), 0.01);
  // Real speech, not silence: sox's RMS amplitude of the line.
  auto stat = commandOutput("sox " + path.string() + " -n stat 2>&1 | grep 'RMS     amplitude' | awk '{print $3}'");
  EXPECT_GT(std::stod(stat), 0.01);

  // The "windows" engine is the default and records the voice as its model.
  ASSERT_EQ(C()->TTSEngine, "windows");
  auto line = synthesizeTone("Evening.", "en-gb", "");
  ASSERT_TRUE(line);
  auto last = ai::listCalls().back();
  EXPECT_EQ(last->Provider, "windows");
  EXPECT_EQ(last->Model, "en-gb");
  // A pool of the installed voices' variants.
  EXPECT_EQ(defaultVoicePool(false).size() % 5, 0u);
}

TEST_F(SystemVoice, AnUnknownVoiceIsTheHelpersErrorAndTheHelperStays) {
  ASSERT_TRUE(sapiStart());
  auto pid = sapiHelperPid();
  auto audio = sapiSpeak("Hello", "qqqqq");
  ASSERT_FALSE(audio);
  EXPECT_TRUE(audio.error().message.starts_with("ERR ")) << audio.error().message;
  EXPECT_EQ(sapiHelperPid(), pid);
  EXPECT_TRUE(sapiSpeak("Hello", ""));
}

TEST_F(SystemVoice, AKilledHelperIsReplacedByTheNextLine) {
  ASSERT_TRUE(sapiSpeak("One", ""));
  auto first = sapiHelperPid();
  ASSERT_GT(first, 0);
  ::kill(static_cast<pid_t>(first), SIGKILL);
  auto failed = sapiSpeak("Two", "");
  ASSERT_FALSE(failed);
  EXPECT_EQ(sapiHelperPid(), 0);
  auto again = sapiSpeak("Three", "");
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_NE(sapiHelperPid(), first);
}

TEST_F(SystemVoice, AHelperWithoutItsStartLineIsRefused) {
  auto odd = folder / "odd-helper";
  std::ofstream(odd) << "#!/bin/sh\necho 'hello there'\n";
  std::filesystem::permissions(odd, std::filesystem::perms::owner_all);
  ::setenv("CORVANE_VOICE_HELPER", odd.c_str(), 1);
  auto started = sapiStart();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "Windows voices didn't start: <nil> hello there");
  EXPECT_EQ(sapiHelperPid(), 0);
}

TEST_F(SystemVoice, AHelperThatFallsSilentIsKilledAndReplaced) {
  // A helper that starts and then never answers a line.
  auto mute = folder / "mute-helper";
  std::ofstream(mute) << "#!/bin/sh\necho 'VOICES:Mute|Male'\nwhile read -r line; do :; done\n";
  std::filesystem::permissions(mute, std::filesystem::perms::owner_all);
  ::setenv("CORVANE_VOICE_HELPER", mute.c_str(), 1);
  sapiLimits().line = std::chrono::milliseconds(300);
  auto silent = sapiSpeak("Hello", "");
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().message, "timed out");
  EXPECT_EQ(sapiHelperPid(), 0);
  ::setenv("CORVANE_VOICE_HELPER", corvane::test::builtFile("corvane-voice").c_str(), 1);
  auto next = sapiSpeak("Hello", "");
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ(sapiInstalled().front().name, "en-gb");  // the new helper's voices replace the old list
}

// A line for a program that stops is never heard: the wait for the helper ends with the stop, and the
// helper, whose late answer would be read as the next line's, goes with it.
TEST_F(SystemVoice, ALineBeingSpokenEndsWhenTheProgramStops) {
  auto asked = folder / "asked";
  auto mute = folder / "mute-helper";
  std::ofstream(mute) << "#!/bin/sh\necho 'VOICES:Mute|Male'\nwhile read -r line; do : > '" << asked.string()
                      << "'; done\n";
  std::filesystem::permissions(mute, std::filesystem::perms::owner_all);
  ::setenv("CORVANE_VOICE_HELPER", mute.c_str(), 1);
  sapiLimits().line = std::chrono::minutes(10);
  std::atomic<bool> done{false};
  Result<PCM> line = fail("not spoken");
  std::jthread speaking([&] {
    line = sapiSpeak("A line nobody will hear.", "");
    done = true;
  });
  ASSERT_TRUE(corvane::test::waitUntil([&] { return std::filesystem::exists(asked); }));
  EXPECT_FALSE(done);
  program.requestStop();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return done.load(); })) << "the line outlived the program's stop";
  speaking.join();
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().message, kStopped);
  EXPECT_EQ(sapiHelperPid(), 0);
}

TEST_F(SystemVoice, AHelperThatCannotStartIsTriedAgainOnlyAfterABackOff) {
  ::setenv("CORVANE_VOICE_HELPER", (folder / "missing-helper").c_str(), 1);
  auto first = sapiSpeak("Hello", "");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message, "can't start the corvane-voice helper for Windows voices: can't start " +
                                       (folder / "missing-helper").string() + ": No such file or directory");
  auto second = sapiSpeak("Hello", "");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "Windows voices are restarting: try again in 1 s");
  EXPECT_TRUE(sapiVoicePool(true).empty());
}

TEST(SpeechQueue, APersonsLineGetsSystemVoiceAudioAndReachesThePlugin) {
  ::setenv("CORVANE_VOICE_HELPER", corvane::test::builtFile("corvane-voice").c_str(), 1);
  Program program;
  corvane::test::TempFolder runtime{"voice-rt"};
  ::setenv("CORVANE_RUNTIME_DIR", (runtime / "rt").c_str(), 1);
  test::Game game([](Config& c) { c.BoneLipsync = true; });
  DashboardHold hold;
  const std::string id = test::entity(42);
  game.add({.id = id, .y = 3});
  game.snapshot();
  game.startTasks(false);
  auto line = sayTone(id, "Rosa", "Nice night for a walk, isn't it?", "", npcs::npcSnapshot(id));
  ASSERT_TRUE(game.runUntil([&] { return line->done->fired(); }, 120s));
  game.run(500ms);
  ASSERT_TRUE(line->audio->filled());
  auto audio = line->audio->audio();
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->Rate, 22050);
  EXPECT_GT(audio->duration(), 1.0);
  auto sent = game.speechOf(id);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().line, "SPEAK\t" + id + "\t1");
  bool jaw = false;
  for (const auto& r : sent) jaw = jaw || r.fields[0] == "JAW";
  EXPECT_TRUE(jaw);
  EXPECT_EQ(game.audio->playbacks().size(), 1u);
  sapiStop();
}

}  // namespace
}  // namespace corvane::speech
