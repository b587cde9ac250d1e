// The game-voice effect chain: how much of it a speaker gets, which room and class settings apply, and
// the level and length of what it renders, as sox measures them.
#include "tests/program/speech/speech_fixture.h"

#include <cmath>
#include <cstdlib>
#include <regex>

#include "program/speech/gains.h"
#include "program/speech/voicefx.h"

namespace corvane::speech::test {
namespace {

// Runs a synthetic one-second tone through the game-voice chain and compares whole sample buffers:
// gameVoiceFXFor must give exactly what gameVoiceFXOpt gives when the expected settings are
// written out. The fixture keeps one speaker in the world and places it by snapshot; its distance
// sets the effect amount, and closeness, the last argument, is one minus that amount. The
// remaining tests check the filters' gain, the tail each room adds and the clips that pass
// unchanged, and finally let sox judge the rendered level and length.
double activeLevel(const PCM& pcm) { return activeRMS(&pcm); }

class VoiceFx : public ::testing::Test {
 protected:
  Game game;
  std::string id = entity(1);
  PCM clip = toneClip(1.0, 24000, 16000);

  // Replaces the whole list of people, so a second call moves the speaker and leaves no copy
  // behind. The id is overwritten to match the one the tests ask about, and the snapshot comes
  // last so that it carries the new position.
  void place(Person p) {
    p.id = id;
    game.people = {p};
    game.snapshot();
  }
};

TEST_F(VoiceFx, TheAmountGrowsFromOneAndAHalfToTenMetres) {
  struct Case {
    double y, amount;
  };
  // Between the two ends the amount rises in a straight line: at 5.75 m it is (5.75 - 1.5) / 8.5 =
  // 0.5. Outside them it is held at 0 or 1.
  for (const Case& c : {Case{1, 0}, Case{1.5, 0}, Case{5.75, 0.5}, Case{10, 1}, Case{20, 1}}) {
    place({.y = c.y});
    EXPECT_NEAR(fxAmount(currentWorld(), id), c.amount, 1e-9) << c.y;
  }
  // An empty id, a person who isn't in the world and a missing world all give the full effect, so
  // an unknown distance counts as far away.
  EXPECT_EQ(fxAmount(currentWorld(), ""), 1);
  EXPECT_EQ(fxAmount(currentWorld(), entity(2)), 1);
  EXPECT_EQ(fxAmount(nullptr, id), 1);
}

TEST_F(VoiceFx, FiltersPassWhatTheyShould) {
  biquad lp = newBiquad("lp", 24000, 3000, 0.707), hp = newBiquad("hp", 24000, 110, 0.707);
  // With z = 1 the transfer function reduces to these sums, which gives the gain for a constant
  // signal: the low-pass keeps it and the high-pass removes it. At z = -1 the middle coefficients
  // change sign.
  EXPECT_NEAR((lp.b0 + lp.b1 + lp.b2) / (1 + lp.a1 + lp.a2), 1, 1e-9);
  EXPECT_NEAR((hp.b0 + hp.b1 + hp.b2) / (1 + hp.a1 + hp.a2), 0, 1e-9);
  EXPECT_NEAR((hp.b0 - hp.b1 + hp.b2) / (1 - hp.a1 + hp.a2), 1, 1e-9);  // at the Nyquist frequency
}

TEST_F(VoiceFx, ASpeakerAtArmsLengthGetsNoRoomOnlyTheLevel) {
  place({.y = 1.2});
  PCM out = gameVoiceFXFor(clip, id, "");
  EXPECT_EQ(out.Data.size(), clip.Data.size());  // no reverberation tail
  // -23 dB is 10^(-1.15), about 0.071 of full scale.
  EXPECT_NEAR(activeLevel(out), std::pow(10.0, -23.0 / 20), 0.001);
  EXPECT_EQ(out.Data, gameVoiceFXOpt(clip, "outdoor", 0, 0, 0.045, 1).Data);
}

TEST_F(VoiceFx, EachClassAndPlaceChoosesItsSettings) {
  place({.y = 20});
  // At 20 m the amount is 1, hence closeness 0. The fifth argument depends on class and place
  // together: outdoors it is 0.09 for a shout, 0.045 without a class and 0 for a whisper, while
  // indoors even a shout gets 0.
  EXPECT_EQ(gameVoiceFXFor(clip, id, "shout").Data, gameVoiceFXOpt(clip, "outdoor", 1.8, 0, 0.09, 0).Data);
  EXPECT_EQ(gameVoiceFXFor(clip, id, "whisper").Data, gameVoiceFXOpt(clip, "outdoor", 0, 320, 0, 0).Data);
  EXPECT_EQ(gameVoiceFXFor(clip, id, "").Data, gameVoiceFXOpt(clip, "outdoor", 0, 0, 0.045, 0).Data);
  place({.y = 20, .interior = 4});
  EXPECT_EQ(gameVoiceFXFor(clip, id, "shout").Data, gameVoiceFXOpt(clip, "indoor", 1.8, 0, 0, 0).Data);
  // In the player's car the cabin wins over the interior.
  game.playerVeh = true;
  game.playerInterior = 4;
  place({.y = 1, .veh = true, .inpv = true, .interior = 4});
  // Taken from the world instead of written as a number, so the comparison below tests the choice
  // of the cabin whatever amount a passenger gets.
  double closeness = 1 - fxAmount(currentWorld(), id);
  EXPECT_EQ(gameVoiceFXFor(clip, id, "shout").Data, gameVoiceFXOpt(clip, "cabin", 1.8, 0, 0, closeness).Data);
}

TEST_F(VoiceFx, TheRoomsLengthenTheLineByTheirTails) {
  struct Case {
    std::string room;
    double tail;
  };
  // The tail is a ceiling: outdoors at most 0.35 * 24000 = 8400 samples may follow the 24000 of
  // the clip. "street" is no room with a limit of its own and must stay within the outdoor one.
  for (const Case& c : {Case{"outdoor", 0.35}, Case{"indoor", 0.7}, Case{"cabin", 0.12}, Case{"street", 0.35}}) {
    PCM out = gameVoiceFXOpt(clip, c.room, 0, 0, 0, 0);
    EXPECT_GT(out.Data.size(), clip.Data.size()) << c.room;
    EXPECT_LE(out.Data.size(), clip.Data.size() + static_cast<std::size_t>(c.tail * 24000)) << c.room;
    // The render has to end on a sample of at least 30 in magnitude, so a tail left to fade into
    // near silence would fail here.
    EXPECT_GE(std::abs(static_cast<int>(out.Data.back())), 30) << c.room;
  }
}

TEST_F(VoiceFx, SilenceAndLowRatesPassWithoutGain) {
  PCM silent = toneClip(0.5, 8000, 0);
  PCM out = gameVoiceFXOpt(silent, "outdoor", 1.8, 0, 0.09, 0);
  // Equal data also means equal length: silence gets neither gain nor a tail.
  EXPECT_EQ(out.Data, silent.Data);
  // One hertz below the rate of the silent clip. This tone is loud, yet it comes back untouched
  // even with the settings of an outdoor shout.
  PCM low = toneClip(0.5, 7999, 9000);
  low.Words = {{"hey", 0, 0.3, {"k"}}};
  PCM same = gameVoiceFXOpt(low, "outdoor", 1.8, 0, 0.09, 0);
  EXPECT_EQ(same.Data, low.Data);
  EXPECT_EQ(same.Rate, 7999);
  clip.Words = {{"hello", 0.1, 0.5, {}}};
  // The tail is added behind the speech, so the word times still fit and must be kept.
  EXPECT_EQ(gameVoiceFXOpt(clip, "indoor", 0, 0, 0, 0).Words, clip.Words);
}

// sox's measurement of a WAV file: (seconds, RMS amplitude).
std::pair<double, double> soxStat(const std::string& path, const std::string& effects = "") {
  std::string out;
  // sox prints its statistics on stderr, hence the redirection. The effects stand before stat, so
  // the figures describe the sound after them.
  FILE* pipe = ::popen(("sox " + path + " -n " + effects + " stat 2>&1").c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  std::smatch length, rms;
  std::regex_search(out, length, std::regex(R"(Length \(seconds\):\s+([0-9.]+))"));
  std::regex_search(out, rms, std::regex(R"(RMS\s+amplitude:\s+([0-9.]+))"));
  // Without both figures the result is -1 for each, which fails the expectations, where std::stod
  // on an empty match would throw.
  if (length.empty() || rms.empty()) return {-1, -1};
  return {std::stod(length[1]), std::stod(rms[1])};
}

TEST_F(VoiceFx, SoxMeasuresTheLevelAndLengthTheChainPromises) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  const double target = std::pow(10.0, -23.0 / 20);  // the default dialogue level at 1 m
  auto near = gameVoiceFXOpt(clip, "outdoor", 0, 0, 0.045, 1);
  std::string nearPath = (game.folder / "near.wav").string();
  corvane::test::writeFile(nearPath, makeWAV(near));
  auto [nearLength, nearRMS] = soxStat(nearPath);
  EXPECT_NEAR(nearLength, 1.0, 1e-6);
  EXPECT_NEAR(nearRMS, target, 0.001);

  // From afar: the dry part at (1 - w / 2) with the outdoor room's tail (at most 0.35 s) behind it.
  auto far = gameVoiceFXOpt(clip, "outdoor", 0, 0, 0.045, 0);
  std::string farPath = (game.folder / "far.wav").string();
  corvane::test::writeFile(farPath, makeWAV(far));
  auto [farLength, farRMS] = soxStat(farPath);
  EXPECT_GT(farLength, 1.0);
  EXPECT_LE(farLength, 1.35 + 1e-6);
  // Only the first second is measured for the level, because the quiet tail would pull the RMS of
  // the whole file down. The expected factor 0.975 is about -0.2 dB, well inside the tolerance of
  // 1 dB.
  auto [spokenLength, spokenRMS] = soxStat(farPath, "trim 0 1.0");
  EXPECT_NEAR(spokenLength, 1.0, 1e-6);
  EXPECT_NEAR(20 * std::log10(spokenRMS), 20 * std::log10(target * (1 - 0.5 * 0.05)), 1.0);
  EXPECT_LT(farRMS, spokenRMS);  // the tail is quieter than the line
}

}  // namespace
}  // namespace corvane::speech::test
