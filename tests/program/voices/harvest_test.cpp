// The harvest's rules: when a line is clean, saved or written down, when a voice folder is full, peak
// normalisation, the open tracks and their overlap marks, lines.txt, and the status texts.
#include "program/voices/harvest.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "program/config/config.h"
#include "program/speech/utterances.h"
#include "program/voices/library.h"
#include "tests/program/voices/voices_fixture.h"
#include "tests/support/temp_folder.h"

namespace corvane::voices::test {
namespace {

using namespace std::chrono_literals;

class Harvest : public VoicesTest {};

TEST_F(Harvest, CleanSavedAndWrittenDownRules) {
  const SystemTime now = clock.now();
  struct Case {
    bool overlap;
    Duration d;
    Duration speechEndedBeforeStart;  // how long before the line began the program's own speech ended
    bool clean, transcribable;
  } cases[] = {
      {false, 2s, 5s, true, true},
      {true, 2s, 5s, false, true},     // overlap does not matter for the words
      {false, 600ms, 5s, true, true},  // clean, though too short to be saved
      {false, 450ms, 5s, false, true},
      {false, 300ms, 5s, false, false},
      {false, 15s, 5s, true, true},
      {false, 15001ms, 5s, false, false},
      {false, 2s, 1s, true, true},
      {false, 2s, 400ms, false, false},  // the program's speech ended less than a second before
  };
  for (const auto& c : cases) {
    HarvestTrack track{now - c.d, c.overlap, false};
    SystemTime speechEnd = now - c.d - c.speechEndedBeforeStart;
    EXPECT_EQ(cleanLine(track, c.d, now, speechEnd), c.clean) << c.d.count();
    EXPECT_EQ(transcribableLine(c.d, now, speechEnd), c.transcribable) << c.d.count();
  }
}

TEST_F(Harvest, AVoiceStopsAtTenClipsOrFortySeconds) {
  auto folder = voicesFolder() / "game" / "00C0FFEE";
  std::filesystem::create_directories(folder);
  auto clip = [&](int n, std::size_t seconds) {
    auto path = folder / ("harvest-" + std::to_string(n) + ".wav");
    corvane::test::writeFile(path, std::string(44 + seconds * 48000, '\0'));
    return path.string();
  };
  std::vector<std::string> files;
  for (int i = 0; i < 9; ++i) files.push_back(clip(i, 1));
  EXPECT_TRUE(folderTakesMore(files));
  files.push_back(clip(9, 1));
  EXPECT_FALSE(folderTakesMore(files));  // ten clips
  std::vector<std::string> long9;
  for (int i = 0; i < 8; ++i) long9.push_back(clip(20 + i, 4));
  long9.push_back(clip(30, 8));
  EXPECT_FALSE(folderTakesMore(long9));  // 40 s in nine clips
  long9.back() = clip(31, 7);
  EXPECT_TRUE(folderTakesMore(long9));
}

TEST_F(Harvest, NormalisationScalesToThePeak) {
  speech::PCM silent{24000, std::vector<std::int16_t>(100, 0), {}};
  EXPECT_EQ(normalizePCM(silent, 0.7).Data, silent.Data);
  speech::PCM quiet{16000, {100, -200, 50, 0}, {}};
  auto loud = normalizePCM(quiet, 0.7);
  EXPECT_EQ(loud.Rate, 16000);
  EXPECT_EQ(loud.Data, (std::vector<std::int16_t>{11468, -22936, 5734, 0}));
  speech::PCM full{16000, {-32768, 16384}, {}};
  EXPECT_EQ(normalizePCM(full, 1.0).Data, (std::vector<std::int16_t>{-32767, 16383}));
}

TEST_F(Harvest, TwoPeopleAtOnceOverlapAndAStaleTrackIsDropped) {
  updateConfig([](Config& c) { c.STTProvider = ""; });
  speech::setSpeechUntil(clock.now() - 1h);
  harvestStart("P1", false);
  advance(500ms);
  harvestStart("P2", false);
  EXPECT_EQ(openHarvestTracks(), 2u);
  advance(2s);
  harvestEnd("P1");
  harvestEnd("P2");
  EXPECT_EQ(openHarvestTracks(), 0u);
  // Both were overlapped and wanted: each counts as discarded, neither is clipped.
  EXPECT_EQ(harvestStatus()["discarded"], 2);
  harvestStart("P3", false);
  advance(16s);
  harvestStart("P4", false);  // P3 never ended; it no longer marks P4
  EXPECT_EQ(openHarvestTracks(), 1u);
  advance(1s);
  harvestEnd("P4");
  EXPECT_EQ(harvestStatus()["discarded"], 2);  // P4 was clean (it has no voice, so it is not saved)
}

TEST_F(Harvest, LinesAreKeptCaseBlindThirtyAtMost) {
  npcs::NPC npc = person("npc:lines", "Rita", false, 30, "calm");
  npc.GameVoice = 0x1234ABCD;
  const std::string hash = "1234ABCD";
  saveVoiceLine(hash, "Rita", "Watch it!");
  saveVoiceLine(hash, "Rita", "watch IT!");
  EXPECT_EQ(feedOf("voice").size(), 1u);
  EXPECT_EQ(feedOf("voice")[0], "Voice 1234ABCD says: \"Watch it!\" (style example for NPCs with this voice)");
  for (int i = 0; i < 30; ++i) saveVoiceLine(hash, "Rita", "Line " + std::to_string(i));
  auto lines = voiceLines(40, npc);
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines.front(), "Line 29");
  EXPECT_EQ(lines.back(), "Line 0");  // "Watch it!" was the oldest and went
  corvane::test::writeFile(voicesFolder() / "game" / hash / "lines.txt", "one\n\n  two  \n\nthree\n");
  EXPECT_EQ(voiceLines(6, npc), (std::vector<std::string>{"three", "two", "one"}));
  npc.GameVoice = 0;
  EXPECT_TRUE(voiceLines(6, npc).empty());
  saveVoiceLine("", "Rita", "Nothing");  // no hash: nothing
  EXPECT_EQ(feedOf("voice").size(), 31u);
}

TEST_F(Harvest, TheStatusSaysWhatTheHarvestDoes) {
  struct Case {
    bool harvest;
    std::string mute;
    bool active;
    std::string why;
  } cases[] = {
      {true, "persistent", true, ""},
      {false, "persistent", false, "off (Settings > Voice)"},
      {true, "all", false, "only lines Corvane asks for (voice sampling): vanilla NPC speech is muted"},
  };
  for (const auto& c : cases) {
    updateConfig([&](Config& config) {
      config.HarvestSamples = c.harvest;
      config.VanillaMute = c.mute;
    });
    Json status = harvestStatus();
    EXPECT_EQ(status["active"], c.active);
    EXPECT_EQ(status["enabled"], c.harvest);
    EXPECT_EQ(status["why"], c.why);
    EXPECT_EQ(status["source"], "the game's audio only (not other programs)");
    EXPECT_EQ(status["capturing"], false);
  }
}

}  // namespace
}  // namespace corvane::voices::test
