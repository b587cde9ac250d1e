// Tones out of model replies, the SAPI spec a tone changes, and the speaking face sent to the plug-in.
#include "tests/program/dialogue/dialogue_fixture.h"

#include <atomic>
#include <thread>

#include "common/joaat.h"
#include "program/speech/face.h"
#include "program/speech/tone.h"
#include "tests/program/link/link_fixture.h"

namespace corvane::speech::test {
namespace {

using namespace std::chrono_literals;
using dialogue::test::DialogueTest;
using dialogue::test::entity;
using dialogue::test::testClock;

struct SplitCase {
  std::string reply;
  std::string text;
  std::string tone;
};

class Tones : public DialogueTest {};

TEST_F(Tones, SplitToneTakesTheMarkerOutOfTheReply) {
  const SplitCase cases[] = {
      {"You again? Get lost.\nTONE: annoyed", "You again? Get lost.", "annoyed"},
      {"Fine, whatever.\n**Tone**: [grumpy]", "Fine, whatever.", "annoyed"},
      {"Hello there.\ntone = blorft", "Hello there.", ""},
      {"[laughing] That's a good one.", "That's a good one.", "amused"},
      {"[Marisol] That's mine.", "[Marisol] That's mine.", ""},
      {"Angry: What do you want?", "What do you want?", "angry"},
      {"Marisol: What do you want?", "Marisol: What do you want?", ""},
      {"Angry \u2014 back off.", "back off.", "angry"},
      {"I'm done for today. Tired.", "I'm done for today.", "tired"},
      {"See you later. Marisol", "See you later. Marisol", ""},
      {"Move it. Scared\nTONE: angry", "Move it.", "angry"},
      {"Wait\u2026 hushed", "Wait\u2026", "whispering"},
      {"Just words.", "Just words.", ""},
  };
  for (const auto& c : cases) {
    auto [text, tone] = splitTone(c.reply);
    EXPECT_EQ(text, c.text) << c.reply;
    EXPECT_EQ(tone, c.tone) << c.reply;
  }
}

// Markdown emphasis around the marker, and more words after the tone: the marker goes, its tone counts.
TEST_F(Tones, EmphasisAroundTheMarkerAndWordsAfterTheToneAreAccepted) {
  const SplitCase cases[] = {
      {"Buddy.\n**Tone:** angry", "Buddy.", "angry"},         {"Buddy.\n__Tone__: Angry", "Buddy.", "angry"},
      {"Buddy.\n*TONE:* angry", "Buddy.", "angry"},           {"Buddy.\n`tone`= sad", "Buddy.", "sad"},
      {"Buddy.\n**Tone: angry**", "Buddy.", "angry"},         {"Buddy.\nTONE: angry, clipped", "Buddy.", "angry"},
      {"**Tone:** [tired]\nLong day.", "Long day.", "tired"}, {"Buddy.\n**Tone:** banana, mostly", "Buddy.", ""},
      {"The tone: was off.", "The tone: was off.", ""},
  };
  for (const auto& c : cases) {
    auto [text, tone] = splitTone(c.reply);
    EXPECT_EQ(text, c.text) << c.reply;
    EXPECT_EQ(tone, c.tone) << c.reply;
  }
}

TEST_F(Tones, NormToneReadsNamesAliasesAndTheirFirstWord) {
  const std::pair<std::string, std::string> cases[] = {
      {"ANGRY", "angry"},
      {"[furious]", "angry"},
      {"  (Calm).", "neutral"},
      {"yelling loudly", "shouting"},
      {"grossed out", "disgusted"},
      {"cheerful!", "happy"},
      {"banana", ""},
      {"", ""},
      {"angry, and more", "angry"},
      {"Angry!", "angry"},
      {"(angry, hurt)", "angry"},
      {"**furious**", "angry"},
      {"banana, angry", ""},
  };
  for (const auto& [word, tone] : cases) EXPECT_EQ(normTone(word), tone) << word;
}

TEST_F(Tones, AnUnknownToneTakesTheDefaultTone) {
  updateConfig([](Config& c) { c.DefaultTone = "Bored"; });
  toneDef t = toneOf("zany");
  EXPECT_EQ(t.Name, "bored");
  EXPECT_EQ(t.Face, "tired");
  updateConfig([](Config& c) { c.DefaultTone = "nonsense"; });
  EXPECT_EQ(toneOf("zany").Name, "neutral");
  EXPECT_EQ(toneOf("mad").Name, "angry");
  EXPECT_EQ(toneTable().size(), 22u);
}

TEST_F(Tones, SapiSpecsTakeTheTonesRateAndPitch) {
  EXPECT_EQ(sapiToneSpec("Microsoft David", toneOf("angry")), "Microsoft David@rate=2,pitch=high");
  EXPECT_EQ(sapiToneSpec("Zira@rate=9,pitch=low", toneOf("shouting")), "Zira@rate=10,pitch=low");
  EXPECT_EQ(sapiToneSpec("Zira@rate=-9", toneOf("drunk")), "Zira@rate=-10,pitch=medium");
  EXPECT_EQ(sapiToneSpec("Zira @ rate = 4 , pitch = x-low", toneOf("neutral")), "Zira @ rate = 4 , pitch = x-low");
  VoiceSpec spec = parseVoiceSpecAny(" Hazel @pitch=high,junk,rate=fast");
  EXPECT_EQ(spec.voice, "Hazel");
  EXPECT_EQ(spec.rate, 0);
  EXPECT_EQ(spec.pitch, "high");
  EXPECT_EQ(parseVoiceSpecAny("Hazel").pitch, "medium");
}

// The plug-in's end of the pipe, with the manual time each command arrived.
class FaceWatch {
 public:
  // The link's program is the one in force while the watch lives; it reads its configuration from folder.
  explicit FaceWatch(const std::filesystem::path& folder) {
    setProgramFolder(folder);
    loadConfig(folder);
    if (!client_.connect(link_.pipe()) || !client_.awaitServed()) throw std::runtime_error("no pipe");
  }
  // Advances the clock in steps while fn runs on a task of its own, reading the FACE commands. Each step
  // waits until that task is parked on the clock (or done), so a slow machine never lets time run ahead;
  // the link's own tasks park and wake on the same clock, so counting sleepers would not tell.
  void run(const std::function<void(std::stop_token)>& fn, Duration total, Duration stopAfter = Duration::max()) {
    SteadyTime start = testClock().steadyNow();
    std::atomic<bool> done{false};
    std::jthread task([&](std::stop_token stop) {
      fn(stop);
      done = true;
    });
    for (Duration t{0}; t < total; t += 50ms) {
      if (t >= stopAfter) task.request_stop();
      const auto limit = std::chrono::steady_clock::now() + 10s;
      while (!done && !testClock().parked(task.get_id()) && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
      read(start);
      testClock().advance(50ms);
    }
    task.request_stop();
    task.join();
    read(start);
  }
  std::vector<std::pair<double, std::string>> faces;

 private:
  // Reads every command queued so far before time moves on: on a loaded machine the pipe's task may
  // take a while to write them.
  void read(SteadyTime start) {
    client_.readQueued(std::chrono::milliseconds(15), [&](const std::string& line) {
      if (line.starts_with("FACE\t"))
        faces.emplace_back(std::chrono::duration<double>(testClock().steadyNow() - start).count(), line);
    });
  }
  corvane::test::LinkHarness link_;
  corvane::test::RawClient client_;
};

std::string faceLine(const std::string& id, std::string_view clip, std::string_view dictionary, bool lip) {
  return fmt::format("FACE\t{}\t{}\t{}\t{}", id, joaat(clip), joaat(dictionary), lip ? 1 : 0);
}

TEST_F(Tones, TheFaceFollowsTheWordsOfALine) {
  FaceWatch watch(folder.path());
  std::string id = entity(1);
  std::vector<WordTime> words = {{"Get", 0.0, 0.4, {}}, {"out", 0.5, 0.9, {}}, {"now", 1.6, 2.0, {}}};
  watch.run([&](std::stop_token stop) { faceWhileSpeaking(id, "angry", words, stop); }, 2500ms);
  std::string mood = faceLine(id, "mood_angry_1", "facials@gen_male@base", false);
  std::string talk = faceLine(id, "mic_chatter", "mp_facial", true);
  std::vector<std::string> lines;
  std::vector<double> times;
  for (const auto& [at, line] : watch.faces) {
    lines.push_back(line);
    times.push_back(at);
  }
  ASSERT_EQ(lines, (std::vector<std::string>{mood, talk, mood, talk, mood}));
  const double expected[] = {0.0, 0.0, 0.95, 1.6, 2.05};
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i], 0.051) << i;
}

TEST_F(Tones, WithoutWordsTheTalkingFaceRepeatsUntilTheLineEnds) {
  FaceWatch watch(folder.path());
  updateConfig([](Config& c) { c.LipsyncGame = false; });
  std::string id = entity(2);
  watch.run([&](std::stop_token stop) { faceWhileSpeaking(id, "happy", {}, stop); }, 7s, 5200ms);
  std::string talk = faceLine(id, "mic_chatter", "mp_facial", false);
  std::vector<double> talks;
  for (const auto& [at, line] : watch.faces)
    if (line == talk) talks.push_back(at);
  ASSERT_EQ(talks.size(), 3u);
  EXPECT_NEAR(talks[1], 2.5, 0.051);
  EXPECT_NEAR(talks[2], 5.0, 0.051);
  EXPECT_EQ(watch.faces.front().second, faceLine(id, "mood_happy_1", "facials@gen_male@base", false));
}

TEST_F(Tones, NoFaceWhenSwitchedOffOrForAnAnimationWithoutAnAt) {
  FaceWatch watch(folder.path());
  std::string id = entity(3);
  updateConfig([](Config& c) { c.FaceAnims = false; });
  watch.run([&](std::stop_token stop) { faceWhileSpeaking(id, "angry", {}, stop); }, 200ms);
  faceCmdQ(id, "noclip", false);
  faceCmdQ(id, "@", false);
  faceCmdQ("", "a@b", false);
  faceCmdQ(id, "@clip@dictionary", true);  // split at the last "@"
  watch.run([](std::stop_token) {}, 100ms);
  ASSERT_EQ(watch.faces.size(), 1u);
  EXPECT_EQ(watch.faces[0].second, faceLine(id, "@clip", "dictionary", true));
}

}  // namespace
}  // namespace corvane::speech::test
