// What the speech's local engines get from the voices: the recordings of a reference key, and the clip
// the engines clone from, joined by the voices from those recordings.
#include "program/voices/for_speech.h"

#include "platform/files.h"
#include "program/speech/local/refclip.h"
#include "program/speech/wav.h"
#include "tests/program/voices/voices_fixture.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;
using test::VoicesTest;

class ForSpeech : public VoicesTest {};

TEST_F(ForSpeech, AReferenceKeyNamesThePersonsOwnRecordingOrTheGames) {
  const fs::path own = folder / "voices" / "npc" / "pc_rosa.wav";
  const fs::path game = folder / "voices" / "game" / "00C0FFEE";
  fs::create_directories(own.parent_path());
  fs::create_directories(game);
  test::makeTone(own, 200, 0.5);
  test::makeTone(game / "harvest-2.wav", 200, 0.5);
  test::makeTone(game / "harvest-1.wav", 200, 0.5);
  corvane::test::writeFile(game / "lines.txt", "not a clip\n");
  struct Case {
    const char* key;
    std::vector<std::string> files;
  } cases[] = {
      {"npc:pc:rosa", {own.string()}},  // the key's colon is the file key's underscore
      {"npc:pc:nobody", {}},
      {"game:00C0FFEE", {(game / "harvest-1.wav").string(), (game / "harvest-2.wav").string()}},
      {"game:0BADF00D", {}},
      {"pc:rosa", {}},  // neither kind of key
  };
  for (const auto& c : cases) EXPECT_EQ(speech::referenceFiles(c.key), c.files) << c.key;
}

TEST_F(ForSpeech, TheEnginesCloneFromAClipTheVoicesJoinAndCut) {
  const fs::path a = folder / "a.wav", b = folder / "b.wav";
  test::makeTone(a, 150, 8.0);
  test::makeTone(b, 150, 8.0, 16000);
  auto clip = speech::referenceClip({a.string(), b.string()}, folder / "refs");
  ASSERT_TRUE(clip) << clip.error().message;
  EXPECT_EQ(clip->parent_path(), folder / "refs");
  auto bytes = platform::readWholeFile(*clip);
  ASSERT_TRUE(bytes);
  auto pcm = speech::parseWAV(*bytes);
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->Rate, 24000);
  EXPECT_EQ(pcm->Data.size(), 12u * 24000);  // at most 12 s, from both recordings

  // Recordings the voices cannot read make no clip.
  corvane::test::writeFile(folder / "bad.wav", "RIFF nonsense");
  auto none = speech::referenceClip({(folder / "bad.wav").string()}, folder / "refs");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "no readable 16-bit WAV in the reference files");
}

}  // namespace
}  // namespace corvane::voices
