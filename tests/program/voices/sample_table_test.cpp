// The reference-voice table: a row per game voice folder, per own recording and per known person's game
// voice, with files before rows without, their seconds from the clips, the names (four at most), the
// need by engine, clones and errors by engine; and the clip lengths kept until a file changes.
#include "program/voices/sample_table.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "program/config/config.h"
#include "program/npcs/npclines.h"
#include "program/voices/clones.h"
#include "program/voices/library.h"
#include "tests/program/voices/voices_fixture.h"
#include "tests/support/temp_folder.h"

namespace corvane::voices::test {
namespace {

namespace fs = std::filesystem;

class SampleTable : public VoicesTest {};

TEST_F(SampleTable, RowsWithFilesComeFirstAndKnownVoicesWithoutFoldersAreListed) {
  loadVoiceClones();
  auto game = voicesFolder() / "game" / "0000BEEF";
  fs::create_directories(game);
  makeTone(game / "harvest-1.wav", 120, 1.5);
  makeTone(game / "harvest-2.wav", 120, 2.0);
  makeTone(voicesFolder() / "npc" / "npc_rosa.wav", 220, 3.0);
  npcs::NPC rosa = person("npc:rosa", "Rosa", false, 30, "calm");
  store(rosa);
  for (int i = 0; i < 5; ++i) {
    npcs::NPC p = person("npc:p" + std::to_string(i), "P" + std::to_string(i), true, 40, "calm");
    p.GameVoice = 0xBEEF;
    store(p);
  }
  npcs::NPC silent = person("npc:silent", "Quiet", true, 50, "calm");
  silent.GameVoice = 0x0A0A0A0A;
  store(silent);
  {
    auto& store = cloneStore();
    std::lock_guard lock(store.mutex);
    store.table["inworld|game:0000BEEF"] = "voice-beef";
    store.errors["elevenlabs|game:0000BEEF"] = "HTTP 500: no";
  }
  auto rows = voiceSampleTable();
  std::vector<std::string> keys;
  for (const auto& row : rows) keys.push_back(row.Key);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(keys[0], "game:0000BEEF");
  EXPECT_EQ(keys[1], "npc:npc_rosa");
  const auto& beef = rows[0];
  EXPECT_EQ(beef.Files, (std::vector<std::string>{"harvest-1.wav", "harvest-2.wav"}));
  EXPECT_DOUBLE_EQ(beef.Seconds, 3.5);
  ASSERT_TRUE(beef.Names);
  EXPECT_EQ(beef.Names->size(), 4u);
  EXPECT_TRUE(beef.Male);
  EXPECT_EQ(beef.Need, 3);  // the fixture's engine is Inworld
  EXPECT_EQ(beef.Clones.at("inworld"), "voice-beef");
  EXPECT_EQ(beef.Clones.at("elevenlabs"), "ERROR: HTTP 500: no");
  EXPECT_EQ(beef.Errors.at("elevenlabs"), "HTTP 500: no");
  EXPECT_EQ(rows[1].Names, (std::vector<std::string>{"Rosa"}));
  EXPECT_FALSE(rows[1].Male);
  EXPECT_DOUBLE_EQ(rows[1].Seconds, 3.0);
  // The known voice without a folder: no files, 0 s, after every row with files.
  auto quiet = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.Key == "game:0A0A0A0A"; });
  ASSERT_NE(quiet, rows.end());
  EXPECT_FALSE(quiet->Files);
  EXPECT_EQ(quiet->Seconds, 0);
  EXPECT_GT(quiet - rows.begin(), 1);
  Json json = toJson(*quiet);
  EXPECT_TRUE(json["files"].is_null());
  EXPECT_FALSE(json.contains("errors"));
  EXPECT_FALSE(json.contains("busy"));
  EXPECT_TRUE(json["clones"].is_object());
}

TEST_F(SampleTable, AClipsLengthIsReadAgainOnlyWhenTheFileChanged) {
  auto clip = folder / "clip.wav";
  makeTone(clip, 120, 1.0);
  EXPECT_DOUBLE_EQ(clipSeconds(clip.string()), 1.0);
  makeTone(clip, 120, 2.5);  // another size
  EXPECT_DOUBLE_EQ(clipSeconds(clip.string()), 2.5);
  corvane::test::writeFile(clip, "not a wav");
  EXPECT_EQ(clipSeconds(clip.string()), 0);
}

}  // namespace
}  // namespace corvane::voices::test
