// Pitch: the median F0 of sox tones and espeak-ng voices against Debian's praat, resampling, and the
// sex check of reference sets (which removes only the harvester's own clips).
#include "program/voices/pitch.h"

#include <cmath>

#include "platform/files.h"
#include "program/speech/wav.h"
#include "tests/program/voices/voices_fixture.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;
using test::VoicesTest;

speech::PCM read(const fs::path& path) {
  auto bytes = platform::readWholeFile(path);
  EXPECT_TRUE(bytes);
  auto pcm = speech::parseWAV(bytes.value_or(""));
  EXPECT_TRUE(pcm) << path;
  return pcm.value_or(speech::PCM{});
}

// Praat's median pitch (autocorrelation, 65 to 400 Hz), the reference the program's estimate is held to.
double praatF0(const fs::path& wav) {
  corvane::test::TempFolder scratch{"praat"};
  fs::path script = scratch / "f0.praat";
  corvane::test::writeFile(script, "form Pitch\n  sentence file\nendform\nsound = Read from file: file$\n"
                                   "pitch = To Pitch: 0, 65, 400\nf0 = Get quantile: 0, 0, 0.5, \"Hertz\"\n"
                                   "writeInfoLine: fixed$(f0, 2)\n");
  test::Ran ran = test::run("praat", {"--run", script.string(), wav.string()});
  EXPECT_EQ(ran.status, 0) << ran.output;
  return std::atof(ran.output.c_str());
}

// The estimate agrees with praat within 3 per cent for steady tones and 8 per cent for speech, whose
// pitch moves within a sentence (praat interpolates lags; ours are whole samples). The tones stay under
// 130 Hz: above it two periods fit into the longest lag, and a pure sine whose second period lands closer
// to a whole sample than its first is read an octave low (300 Hz at 22,050 Hz as 150 Hz), as plain
// autocorrelation does; a voice's own jitter keeps it from that.
TEST_F(VoicesTest, MedianPitchAgreesWithPraat) {
  struct Case {
    const char* name;
    double hz;          // a tone; 0 for speech
    const char* voice;  // espeak-ng voice for speech
    int rate;
    double tolerance;
  } cases[] = {
      {"a 120 Hz tone at 24 kHz", 120, "", 24000, 0.03},     {"a 90 Hz tone at 16 kHz", 90, "", 16000, 0.03},
      {"a 100 Hz tone at 22,050 Hz", 100, "", 22050, 0.03},  {"an espeak-ng man", 0, "en+m3", 24000, 0.08},
      {"an espeak-ng deep man", 0, "en+m1", 22050, 0.08},    {"an espeak-ng woman", 0, "en+f3", 24000, 0.08},
      {"an espeak-ng lower woman", 0, "en+f4", 16000, 0.08},
  };
  for (const auto& c : cases) {
    fs::path wav = folder / (std::string(c.name) + ".wav");
    if (c.hz > 0) test::makeTone(wav, c.hz, 2.0, c.rate);
    else test::makeSpeech(wav, c.voice, "The quick brown fox jumps over the lazy dog near the river bank.", c.rate);
    double ours = medianF0(read(wav));
    double praat = praatF0(wav);
    ASSERT_GT(praat, 0) << c.name;
    EXPECT_NEAR(ours, praat, praat * c.tolerance) << c.name << ": ours " << ours << " Hz, praat " << praat << " Hz";
  }
}

TEST(MedianPitch, TooShortOrTooFewVoicedFramesIsUnknown) {
  speech::PCM pcm;
  pcm.Rate = 24000;
  // A 150 Hz tone whose full frames just pass the loudness floor (a mean square of 180,000 against
  // 90,000), so that a frame with less than half of it is skipped.
  auto tone = [&](std::size_t samples, std::size_t voiced) {
    pcm.Data.assign(samples, 0);
    for (std::size_t i = 0; i < voiced && i < samples; ++i)
      pcm.Data[i] =
          static_cast<std::int16_t>(std::lround(600 * std::sin(2 * M_PI * 150.0 * static_cast<double>(i) / 24000)));
  };
  tone(4560, 4560);  // 0.19 s
  EXPECT_EQ(medianF0(pcm), 0);
  // 40 ms frames, 20 ms apart: 2,399 samples of tone make four voiced frames, 2,879 five.
  tone(24000, 2399);
  EXPECT_EQ(medianF0(pcm), 0);
  tone(24000, 2879);
  EXPECT_DOUBLE_EQ(medianF0(pcm), 150);
  EXPECT_EQ(medianF0(speech::PCM{}), 0);
}

TEST(Resampling, LinearInterpolationTruncated) {
  speech::PCM pcm;
  pcm.Rate = 8000;
  pcm.Data = {0, 100, -100, 7};
  speech::PCM up = resample(pcm, 16000);
  EXPECT_EQ(up.Rate, 16000);
  EXPECT_EQ(up.Data, (std::vector<std::int16_t>{0, 50, 100, 0, -100, -46, 7, 7}));
  speech::PCM down = resample(pcm, 6000);  // positions 0, 1.33 and 2.67
  EXPECT_EQ(down.Data, (std::vector<std::int16_t>{0, 33, -28}));
  EXPECT_EQ(resample(pcm, 8000).Data, pcm.Data);
}

TEST(SexFit, TheOverlapFitsBoth) {
  struct Case {
    double hz;
    bool man, woman;
  } cases[] = {{140, true, false}, {160, true, true},  {180, false, true}, {0, true, true},
               {-1, true, true},   {175, false, true}, {145, true, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(pitchFits(c.hz, true), c.man) << c.hz;
    EXPECT_EQ(pitchFits(c.hz, false), c.woman) << c.hz;
  }
}

TEST_F(VoicesTest, ASetPassesWithHalfItsClipsOffAndOnlyHarvestedClipsAreRemoved) {
  fs::path voice = folder / "voices" / "game" / "0000BEEF";
  fs::create_directories(voice);
  // espeak-ng's men speak at about 100 Hz and fit a man; its women at about 200 Hz do not.
  auto say = [&](const char* name, const char* who) {
    test::makeSpeech(voice / name, who, "I have been selling flowers on this corner since before you were born.");
  };
  say("harvest-1.wav", "en+m3");
  say("harvest-2.wav", "en+m1");
  say("harvest-3.wav", "en+f3");
  say("upload-4.wav", "en+f2");
  std::vector<std::string> files;
  for (int i = 1; i <= 3; ++i) files.push_back((voice / ("harvest-" + std::to_string(i) + ".wav")).string());
  files.push_back((voice / "upload-4.wav").string());
  EXPECT_TRUE(cloneSexChecked("inworld|game:0000BEEF", files, true));
  for (const auto& f : files) EXPECT_TRUE(fs::exists(f)) << f;  // a set that passes loses nothing

  // Three of four off: the set fails; the harvested misfits go, the user's upload stays on disk.
  std::vector<std::string> second;
  for (auto [name, who] : {std::pair{"harvest-5.wav", "en+m3"},
                           {"harvest-6.wav", "en+f3"},
                           {"harvest-7.wav", "en+f2"},
                           {"upload-8.wav", "en+f3"}}) {
    say(name, who);
    second.push_back((voice / name).string());
  }
  EXPECT_FALSE(cloneSexChecked("inworld|game:0000BEEF-b", second, true));
  EXPECT_TRUE(fs::exists(second[0]));
  EXPECT_FALSE(fs::exists(second[1]));
  EXPECT_FALSE(fs::exists(second[2]));
  EXPECT_TRUE(fs::exists(second[3]));
  // The verdict stays for the key, although its misfits are gone.
  EXPECT_FALSE(cloneSexChecked("inworld|game:0000BEEF-b", {second[0]}, true));

  // Filtering keeps the fitting files in order and leaves the user's own file out without deleting it.
  auto kept = filterSamplesBySex({files[0], files[3]}, true, "Rosa");
  EXPECT_EQ(kept, (std::vector<std::string>{files[0]}));
  EXPECT_TRUE(fs::exists(files[3]));
  EXPECT_TRUE(harvestedClip("x/harvest-1712.wav"));
  EXPECT_FALSE(harvestedClip("x/harvest-.wav"));
  EXPECT_FALSE(harvestedClip("x/my-harvest-1.wav"));
}

}  // namespace
}  // namespace corvane::voices
