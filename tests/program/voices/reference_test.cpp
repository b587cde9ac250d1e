// Reference recordings on disk: whose set a person has, the joined reference WAV, keys and times.
#include "program/voices/reference.h"

#include "platform/files.h"
#include "program/speech/wav.h"
#include "tests/program/voices/voices_fixture.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;
using test::VoicesTest;

// The person's own file is preferred to the game voice's folder, but only above the size limit, so
// a stub can't displace usable clips. File keys replace slashes, backslashes and colons with
// underscores.
TEST_F(VoicesTest, APersonsOwnRecordingComesFirstWhenItHoldsMoreThan1000Bytes) {
  npcs::NPC npc = test::person("pc:072B3FF4", "Rosa", false, 30, "");
  npc.GameVoice = 0x1A2B3C4D;
  EXPECT_EQ(npcFileKey(npc.Key), "pc_072B3FF4");
  EXPECT_EQ(npcFileKey("a/b\\c:d"), "a_b_c_d");
  EXPECT_TRUE(referenceFor(npc).Key.empty());  // no recordings at all

  fs::path game = folder / "voices" / "game" / "1A2B3C4D";
  fs::create_directories(game);
  test::makeTone(game / "harvest-2.wav", 200, 0.5);
  test::makeTone(game / "harvest-10.wav", 200, 0.5);
  corvane::test::writeFile(game / "lines.txt", "not a clip\n");
  fs::create_directories(folder / "voices" / "npc");
  corvane::test::writeFile(folder / "voices" / "npc" / "pc_072B3FF4.wav", std::string(1000, 'x'));
  ReferenceSet set = referenceFor(npc);
  EXPECT_EQ(set.Key, "game:1A2B3C4D");  // 1000 bytes are not enough
  // Files are sorted as text, which puts "harvest-10" before "harvest-2", and lines.txt is left
  // out because it is not a clip.
  EXPECT_EQ(set.Files,
            (std::vector<std::string>{(game / "harvest-10.wav").string(), (game / "harvest-2.wav").string()}));

  test::makeTone(folder / "voices" / "npc" / "pc_072B3FF4.wav", 200, 0.5);
  set = referenceFor(npc);
  EXPECT_EQ(set.Key, "npc:pc:072B3FF4");  // the person's key, the file's file key
  EXPECT_EQ(set.Files, (std::vector<std::string>{(folder / "voices" / "npc" / "pc_072B3FF4.wav").string()}));

  npcs::NPC nobody = test::person("npc:x", "X", true, 30, "");
  // The folder name is the voice number as eight upper-case hex digits, so the leading zero has to
  // be kept.
  nobody.GameVoice = 0x0BADF00D;
  fs::create_directories(folder / "voices" / "game" / "0BADF00D");
  EXPECT_TRUE(referenceFor(nobody).Key.empty());  // a folder without clips
  EXPECT_TRUE(sampleFiles("").empty());
}

TEST_F(VoicesTest, JoinedReferencesStopAtTheirLimit) {
  fs::path a = folder / "a.wav", b = folder / "b.wav", c = folder / "c.wav", bad = folder / "bad.wav";
  test::makeTone(a, 150, 4.0);
  test::makeTone(b, 150, 4.0, 16000);  // resampled to the first file's rate
  test::makeTone(c, 150, 4.0);
  corvane::test::writeFile(bad, "RIFF nonsense");
  // A missing file counts as 0 seconds and does not spoil the sum: 4 + 4.
  EXPECT_NEAR(filesSeconds({a.string(), c.string(), (folder / "missing.wav").string()}), 8.0, 1e-9);

  // The unreadable file is skipped and adds no silence: 2 * (4 + 0.25) = 8.5 s. It does not set
  // the rate either; that comes from a.wav, the first file that can be read.
  auto joined = referenceWAV({bad.string(), a.string(), b.string()}, 15.0);
  ASSERT_TRUE(joined) << joined.error().message;
  EXPECT_DOUBLE_EQ(joined->Seconds, 8.5);  // each file and a quarter second of silence
  auto pcm = speech::parseWAV(joined->WAV);
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->Rate, 24000);
  EXPECT_EQ(pcm->Data.size(), 8.5 * 24000);

  // After a.wav the total is 4.25 s, still under 6, so b.wav is added and makes 8.5. The joined
  // audio is then trimmed to 6 s, or 144,000 samples, and c.wav is not needed.
  auto cut = referenceWAV({a.string(), b.string(), c.string()}, 6.0);
  ASSERT_TRUE(cut);
  EXPECT_DOUBLE_EQ(cut->Seconds, 6.0);  // stopped after the second file, cut to the limit
  EXPECT_EQ(speech::parseWAV(cut->WAV)->Data.size(), 6u * 24000);

  auto none = referenceWAV({bad.string(), (folder / "missing.wav").string()}, 15.0);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "no readable 16-bit WAV in the reference files");
}

// A file key has lost its colon to an underscore, so the variant turns the first underscore after
// "npc:" back into one. Later underscores may belong to the name and stay. The given key comes
// first, and game keys have no variant.
TEST(ReferenceKeys, AFileKeyIsAlsoMatchedUnderThePersonsKey) {
  EXPECT_EQ(refKeyVariants("npc:pc_1A2B3C4D"), (std::vector<std::string>{"npc:pc_1A2B3C4D", "npc:pc:1A2B3C4D"}));
  EXPECT_EQ(refKeyVariants("npc:pc:1A2B3C4D"), (std::vector<std::string>{"npc:pc:1A2B3C4D"}));
  EXPECT_EQ(refKeyVariants("npc:a_b_c"), (std::vector<std::string>{"npc:a_b_c", "npc:a:b_c"}));
  EXPECT_EQ(refKeyVariants("game:1A2B3C4D"), (std::vector<std::string>{"game:1A2B3C4D"}));
}

TEST_F(VoicesTest, FileTimesAreTheModificationTimes) {
  fs::path a = folder / "a.wav", b = folder / "b.wav";
  corvane::test::writeFile(a, "a");
  corvane::test::writeFile(b, "b");
  auto older = fs::file_time_type::clock::now() - std::chrono::hours(2);
  // Set after both files are written, since writing would renew the time.
  fs::last_write_time(a, older);
  FileTimes t = fileTimes({a.string(), b.string(), (folder / "gone.wav").string()});
  // The missing file is left out rather than entered with a zero time, which would otherwise
  // become the earliest. Entries go by bare file name, without the folder.
  ASSERT_EQ(t.ByName.size(), 2u);
  EXPECT_EQ(t.Earliest, t.ByName["a.wav"]);
  EXPECT_EQ(t.Latest, t.ByName["b.wav"]);
  // The files are 120 minutes apart; the ten minutes of slack absorb the time between the calls
  // and any rounding of file times.
  EXPECT_GT(t.Latest.at() - t.Earliest.at(), std::chrono::minutes(110));
  EXPECT_TRUE(fileTimes({}).Earliest.isZero());
}

}  // namespace
}  // namespace corvane::voices
