// Listening to a voice: the measures of sox tones and espeak-ng voices (pitch held to Debian's praat),
// the sex, age band and words they give, the listening model's reply, and a whole listen through the
// speech and chat stand-ins of the model test server.
#include "program/voices/listening.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/speech/engine_http.h"
#include "program/speech/wav.h"
#include "program/voices/account.h"
#include "tests/program/voices/voices_fixture.h"

namespace corvane::voices::test {
namespace {

namespace fs = std::filesystem;

// A read or parse failure is recorded with EXPECT, since ASSERT can't be used in a function that
// returns a value. The caller then gets an empty PCM, so the test runs on and its measures fail
// too, rather than crash on a missing value.
speech::PCM readPCM(const fs::path& path) {
  auto bytes = platform::readWholeFile(path);
  EXPECT_TRUE(bytes) << path;
  auto pcm = speech::parseWAV(bytes.value_or(""));
  EXPECT_TRUE(pcm) << path;
  return pcm.value_or(speech::PCM{});
}

// The script asks praat for the 0.5 quantile of the pitch track, the median, searched between 60
// and 420 Hz. The result is printed with two decimals and read back with atof, which gives 0 for
// output that is not a number.
double praatF0(const fs::path& wav) {
  corvane::test::TempFolder scratch{"praat"};
  fs::path script = scratch / "f0.praat";
  corvane::test::writeFile(script, "form Pitch\n  sentence file\nendform\nsound = Read from file: file$\n"
                                   "pitch = To Pitch: 0, 60, 420\nf0 = Get quantile: 0, 0, 0.5, \"Hertz\"\n"
                                   "writeInfoLine: fixed$(f0, 2)\n");
  Ran ran = run("praat", {"--run", script.string(), wav.string()});
  EXPECT_EQ(ran.status, 0) << ran.output;
  return std::atof(ran.output.c_str());
}

// A sox tone without dither at a rate that holds a whole number of samples per period: every period is
// then the same samples, and the first of the equally good lags is the period. Plain autocorrelation
// reads a dithered sine, or one of a fractional period, an octave low about as often as right, which a
// real voice's own jitter keeps it from.
void steadyTone(const fs::path& path, double hz, double seconds, int rate) {
  Ran made = run("sox", {"-D", "-n", "-r", std::to_string(rate), "-b", "16", "-c", "1", path.string(), "synth",
                         fmt::format("{}", seconds), "sine", fmt::format("{}", hz), "vol", "0.5"});
  // ASSERT leaves only this helper, not the test that called it. The caller carries on, and
  // readPCM then reports the missing file.
  ASSERT_EQ(made.status, 0) << made.output;
}

// The four tones climb through the sex and age decisions: 120 Hz is a man, 165 Hz is undecided,
// 190 Hz is an adult woman and 240 Hz a young one. The rates give whole periods of 200 samples at
// 120 Hz and 100 samples for the other three. Speech is checked for sex and pitch but not for age
// band or words.
TEST_F(VoicesTest, AnalyseVoiceOnTonesAndVoices) {
  struct Case {
    const char* name;
    double hz;          // a tone; 0 for speech
    const char* voice;  // espeak-ng voice for speech
    int rate;
    double seconds;
    std::string sex, band, words;  // words "*": not checked
    double tolerance;
  } cases[] = {
      {"120 Hz", 120, "", 24000, 2.0, "male", "adult", "flat, steady delivery", 0.03},
      {"165 Hz", 165, "", 16500, 2.0, "unsure", "unsure", "flat, steady delivery", 0.03},
      {"190 Hz", 190, "", 19000, 2.0, "female", "adult", "flat, steady delivery", 0.03},
      {"240 Hz", 240, "", 24000, 2.0, "female", "young", "high, flat, steady delivery", 0.03},
      {"an espeak-ng man", 0, "en+m3", 24000, 0, "male", "*", "*", 0.08},
      {"an espeak-ng woman", 0, "en+f3", 24000, 0, "female", "*", "*", 0.08},
  };
  for (const auto& c : cases) {
    fs::path wav = folder / (std::string(c.name) + ".wav");
    if (c.hz > 0) steadyTone(wav, c.hz, c.seconds, c.rate);
    else makeSpeech(wav, c.voice, "Hey, how you doing? I was just on my way down to the beach.", c.rate);
    VoiceSound s = analyseVoice(readPCM(wav));
    EXPECT_EQ(s.Sex, c.sex) << c.name << " at " << s.F0;
    if (c.band != "*") {
      EXPECT_EQ(s.AgeBand, c.band) << c.name;
    }
    if (c.words != "*") {
      EXPECT_EQ(s.Words, c.words) << c.name;
    }
    const double praat = praatF0(wav);
    // The tolerance is a share of praat's figure: for 120 Hz, 0.03 allows 3.6 Hz either way, while
    // speech gets 8 per cent.
    EXPECT_NEAR(s.F0, praat, praat * c.tolerance) << c.name;
    EXPECT_GT(s.Voiced, 0.3) << c.name;
    EXPECT_GE(s.Bright, 0.0);
    EXPECT_LE(s.Bright, 1.0);
    // Only a pure tone has these values known beforehand: its pitch does not move and its periods
    // do not differ.
    if (c.hz > 0) {
      EXPECT_LT(s.F0Spread, 0.2) << c.name;
      EXPECT_EQ(s.Rough, 0.0) << c.name;
      // A sine crosses zero twice per period, so 2 * hz / rate is its crossings per sample, and
      // the expected brightness is eight times that. 120 Hz at 24,000 gives 0.01 crossings and
      // 0.08; the other tones, at 100 samples per period, give 0.16.
      EXPECT_NEAR(s.Bright, 8.0 * 2 * c.hz / c.rate, 0.01) << c.name;
    }
  }
}

// Audio that can't be measured must come back as "unsure" with zero measures and no words, never
// as a guess.
TEST_F(VoicesTest, TooLittleAudioIsUnsure) {
  makeTone(folder / "short.wav", 120, 0.4);
  // The three inputs are no samples at all, samples with a rate of 0, from which no duration can
  // be worked out, and a clear 120 Hz tone that is refused only for lasting 0.4 s.
  for (const speech::PCM& pcm : {speech::PCM{}, speech::PCM{0, {1, 2, 3}, {}}, readPCM(folder / "short.wav")}) {
    VoiceSound s = analyseVoice(pcm);
    EXPECT_EQ(s.Sex, "unsure");
    EXPECT_EQ(s.AgeBand, "unsure");
    EXPECT_EQ(s.F0, 0);
    EXPECT_EQ(s.Voiced, 0);
    EXPECT_EQ(s.Bright, 0);
    EXPECT_TRUE(s.Words.empty());
  }
  // Silence has frames but no pitch.
  speech::PCM silence{24000, std::vector<std::int16_t>(24000, 0), {}};
  VoiceSound quiet = analyseVoice(silence);
  EXPECT_EQ(quiet.Sex, "unsure");
  EXPECT_EQ(quiet.F0, 0);
}

// The JSON object is cut out of surrounding chatter, and a think block is dropped first: the
// "male": false inside it must not reach the result. Accents lose their outer spaces, an age of
// 22.6 rounds to 23, and missing keys leave an empty string, age 0 or no sex. A "male" that is not
// a boolean is an error, not a guess. The error for a reply without JSON quotes its first 79
// characters and an ellipsis.
TEST(ListeningReply, ParsesTheModelsAnswer) {
  struct Case {
    std::string reply;
    std::string error;  // empty: parsed
    // Empty means the model did not say, which must stay distinct from false, a woman.
    std::optional<bool> male;
    std::int64_t age;
    std::string accent, style, description;
  } cases[] = {
      {R"(Sure! {"male": true, "age": 41, "accent": " Miami Cuban ", "style": "slow drawl", "description": "A warm voice."} hope that helps)",
       "", true, 41, "Miami Cuban", "slow drawl", "A warm voice."},
      {R"(<think>hm {"male": false}</think>{"age": 30, "description": "Bright."})", "", std::nullopt, 30, "", "",
       "Bright."},
      {R"({"male": false, "age": 22.6})", "", false, 23, "", "", ""},
      {"I can't hear anything in that recording, sorry about that, it seems to be silent all the way through",
       "not JSON: I can't hear anything in that recording, sorry about that, it seems to be silen…", std::nullopt, 0,
       "", "", ""},
      {R"({"male": "yes"})", "the listening model's male is not true or false", std::nullopt, 0, "", "", ""},
  };
  for (const auto& c : cases) {
    auto heard = parseHeard(c.reply);
    if (!c.error.empty()) {
      ASSERT_FALSE(heard) << c.reply;
      EXPECT_EQ(heard.error().message, c.error);
      continue;
    }
    // The error is read only if the assertion fails, so it is not touched on a parsed reply.
    ASSERT_TRUE(heard) << c.reply << ": " << heard.error().message;
    EXPECT_EQ(heard->Male, c.male) << c.reply;
    EXPECT_EQ(heard->Age, c.age) << c.reply;
    EXPECT_EQ(heard->Accent, c.accent);
    EXPECT_EQ(heard->Style, c.style);
    EXPECT_EQ(heard->Description, c.description);
  }
}

TEST(ListeningWAV, TheRecordingsWAVLayout) {
  speech::PCM pcm{24000, {1, -2, 3}, {}};
  std::string wav = pcmWAV(pcm);
  // A 44-byte header, then three samples of two bytes each.
  ASSERT_EQ(wav.size(), 44u + 6u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(wav.substr(36, 4), "data");
  // The RIFF size counts what follows its own field, the file less 8 bytes: 50 - 8 = 42. Checking
  // the lowest byte is enough because 42 fits in it.
  EXPECT_EQ(static_cast<unsigned char>(wav[4]), 36u + 6u);
}

// Gives the listening role the same settings as the meta role. Tests on the plain VoicesTest
// fixture have no such role, which the failure test below depends on.
class Listening : public VoicesTest {
 protected:
  void SetUp() override {
    VoicesTest::SetUp();
    updateConfig([](Config& c) { c.Roles["listening"] = c.Roles["meta"]; });
  }
};

TEST_F(Listening, AVoiceIsSpokenMeasuredAndHeard) {
  server.addRule(Json{{"api", "chat"},
                      {"reply", R"({"male": true, "age": 52, "accent": "Southern", "style": "slow, gravelly, tired", )"
                                R"("description": "A tired older man."})"}});
  AccountVoice voice;
  voice.ID = "acct__walt";
  voice.Name = "Walt";
  Listened heard = listenToVoice("inworld", voice);
  ASSERT_FALSE(heard.Failure) << heard.Failure->message;
  EXPECT_GT(heard.Sound.F0, 60);
  EXPECT_NE(heard.Sound.Sex, "");
  EXPECT_EQ(heard.Sound.Heard, "A tired older man.");
  // An empty optional does not equal true, so this also proves that the model's answer arrived.
  EXPECT_EQ(heard.Sound.HeardMale, true);
  EXPECT_EQ(heard.Sound.HeardAge, 52);
  EXPECT_EQ(heard.Sound.HeardAccnt, "Southern");
  EXPECT_EQ(heard.Sound.HeardStyle, "slow, gravelly, tired");
  auto spoken = requestsOf("inworld_speech");
  // One speech request serves both steps: the measures and the model's clip come from the same
  // recording.
  ASSERT_EQ(spoken.size(), 1u);
  EXPECT_EQ(spoken[0].json()["voiceId"], "acct__walt");
  EXPECT_EQ(spoken[0].json()["text"], std::string(kSampleLine));
  auto chats = requestsOf("chat");
  ASSERT_EQ(chats.size(), 1u);
  const Json parts = chats[0].json()["messages"][0]["content"];
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]["type"], "text");
  EXPECT_EQ(parts[1]["type"], "input_audio");
  EXPECT_EQ(parts[1]["input_audio"]["format"], "wav");
  // Decoding and parsing the clip again shows that what went out is a readable WAV, not just a
  // string in the right place.
  auto wav = speech::base64Decode(parts[1]["input_audio"]["data"].get<std::string>());
  ASSERT_TRUE(wav);
  auto sent = speech::parseWAV(*wav);
  ASSERT_TRUE(sent);
  EXPECT_GT(sent->duration(), 1.0);
  EXPECT_LE(sent->duration(), 8.0);
}

// Ten seconds at 16,000 are 160,000 samples, of which 128,000 may be sent. The unchanged rate
// shows that the clip is cut short, not resampled to fit.
TEST_F(Listening, TheModelHearsAtMostEightSeconds) {
  server.addRule(Json{{"api", "chat"}, {"reply", R"({"male": false})"}});
  speech::PCM long10{16000, std::vector<std::int16_t>(16000 * 10, 100), {}};
  auto heard = listenWithModel(long10);
  ASSERT_TRUE(heard) << heard.error().message;
  EXPECT_EQ(heard->Male, false);
  const Json audio = requestsOf("chat").at(0).json()["messages"][0]["content"][1]["input_audio"];
  auto sent = speech::parseWAV(*speech::base64Decode(audio["data"].get<std::string>()));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->Data.size(), 16000u * 8);
  EXPECT_EQ(sent->Rate, 16000);
}

// A provider that can't be voiced is a failure, yet the sound still reads "unsure" rather than
// blank.
TEST_F(VoicesTest, FailuresOfSpeechAndOfTheListener) {
  AccountVoice voice;
  voice.ID = "v";
  voice.Name = "V";
  Listened other = listenToVoice("piper", voice);
  ASSERT_TRUE(other.Failure);
  EXPECT_EQ(other.Failure->message, "can't voice piper here");
  EXPECT_EQ(other.Sound.Sex, "unsure");
  EXPECT_EQ(other.Sound.AgeBand, "unsure");
  // No listening role: measured only, no model call.
  Listened measured = listenToVoice("inworld", voice);
  EXPECT_FALSE(measured.Failure);
  EXPECT_TRUE(measured.Sound.Heard.empty());
  EXPECT_FALSE(measured.Sound.HeardMale.has_value());
  EXPECT_TRUE(requestsOf("chat").empty());
  // The missing role is an error when the model is asked directly, whereas listenToVoice above
  // accepts it and returns the measures alone.
  auto none = listenWithModel(speech::PCM{24000, std::vector<std::int16_t>(24000, 0), {}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "no Listening model");
}

}  // namespace
}  // namespace corvane::voices::test
