// The voice library's store: designed.json and its layout, the ready-made voices merged from
// voices/bundled (a fixture set whose previews espeak-ng speaks), a damaged store kept aside, the
// dashboard's table and a person's forgotten choice.
#include "program/voices/library.h"

#include "program/npcs/npcstore.h"
#include "program/voices/matching.h"
#include "tests/program/voices/voices_fixture.h"
#include "tests/support/wait.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::VoicesTest;

// Drives the voice library through LibraryLock, which gives access to the voices and assignments
// in memory, and save(), which writes them to voices/designed.json. A test puts its files in place
// before the library is first read, or calls restart() after changing them, because a library
// already loaded would not show the change. Each test lets a LibraryLock go out of scope before it
// reads the store file, restarts or calls another library function. Results are checked both in
// memory and in the text on disk.
class Store : public VoicesTest {
 protected:
  // A fresh program on the same folder: the library is read again, as at the next start.
  void restart() {
    next = std::make_unique<Program>();
    // The same folder as before: what the earlier program saved is read again, and what it held
    // only in memory is gone.
    next->setFolder(folder.path());
    loadConfig(folder.path());
  }
  // Kept in the fixture so that the new program outlives restart() and serves the rest of the
  // test.
  std::unique_ptr<Program> next;
};

TEST_F(Store, ReadyMadeVoicesAreMergedOnceAndKeepTheirPreviews) {
  fs::path bundled = folder / "voices" / "bundled";
  fs::create_directories(bundled / "previews");
  test::makeSpeech(bundled / "previews" / "x.wav", "en+f3", "Hey there, welcome to Vice City.");
  test::makeSpeech(bundled / "previews" / "y.wav", "en+m3", "You lost, buddy?");
  // Each entry tries a rule of the merge: a relative preview path with a samples list to be
  // ignored, an id the user's store already has, an empty id, and an absolute preview path.
  corvane::test::writeFile(bundled / "designed.json", R"({"voices": [
    {"provider": "inworld", "voice_id": "bundled-x", "prompt": "a local", "male": false, "age": 30,
     "words": ["warm"], "for": "Xiomara", "made": "2025-01-01T00:00:00Z", "preview": "previews/x.wav",
     "samples": ["ignored.wav"]},
    {"provider": "elevenlabs", "voice_id": "own-1", "prompt": "dup", "male": true, "age": 50, "words": [],
     "for": "Dup", "made": "2025-01-01T00:00:00Z"},
    {"provider": "inworld", "voice_id": "", "prompt": "no id", "male": true, "age": 50, "words": [], "for": "",
     "made": "2025-01-01T00:00:00Z"},
    {"provider": "inworld", "voice_id": "bundled-y", "prompt": "a tough guy", "male": true, "age": 45,
     "words": ["gruff"], "for": "Yago", "made": "2025-01-01T00:00:00Z", "preview": ")" +
                                                          (bundled / "previews" / "y.wav").string() + R"("}
  ]})");
  // The null "assign" must load as an empty map and not count as damage; the same store holds
  // own-1 under another provider than the ready-made set does.
  corvane::test::writeFile(folder / "voices" / "designed.json", R"({"assign": null, "voices": [
    {"provider": "inworld", "voice_id": "own-1", "prompt": "mine", "male": true, "age": 40, "words": ["calm"],
     "for": "Me", "made": "2025-02-01T00:00:00Z"}]})");
  {
    LibraryLock lib;
    // One stored voice plus four ready-made ones, less the empty id and own-1. The duplicate is
    // found by voice id alone, since the providers differ, and the user's entry wins.
    ASSERT_EQ(lib->voices.size(), 3u);  // own-1 from the store; bundled-x and bundled-y; own-1 not twice
    EXPECT_EQ(lib->voices[0].Prompt, "mine");
    const auto& x = lib->voices[1];
    EXPECT_EQ(x.VoiceID, "bundled-x");
    EXPECT_EQ(x.Kind, "bundled");
    // A relative preview is resolved against the bundled folder, while the absolute one of
    // bundled-y is taken as it is.
    EXPECT_EQ(x.Preview, (bundled / "previews" / "x.wav").string());
    // The preview becomes the only sample, in place of the list in the file.
    EXPECT_EQ(x.Samples, std::vector<std::string>{x.Preview});
    EXPECT_EQ(lib->voices[2].Preview, (bundled / "previews" / "y.wav").string());
    EXPECT_TRUE(lib->assign.empty());
  }
  // The merge was saved; a ready-made voice removed from the library comes back at the next start.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    // Only the ready-made set had bundled-y, so finding it in the user's store proves the merge
    // was written. It is polled for, so the write may finish after the lock is gone.
    return corvane::test::readFile(folder / "voices" / "designed.json").find("bundled-y") != std::string::npos;
  }));
  {
    LibraryLock lib;
    std::erase_if(lib->voices, [](const DesignedVoice& v) { return v.VoiceID == "bundled-x"; });
    lib.save();
  }
  restart();
  LibraryLock lib;
  ASSERT_EQ(lib->voices.size(), 3u);
  // The saved store held own-1 and bundled-y, in that order; the voice merged anew is appended, so
  // it moves from second place to last.
  EXPECT_EQ(lib->voices.back().VoiceID, "bundled-x");
}

TEST_F(Store, TheStoreHasItsLayoutAndOmissions) {
  {
    LibraryLock lib;
    DesignedVoice v;
    v.Provider = "elevenlabs";
    v.VoiceID = "v<1>";
    v.Prompt = "a & b";
    v.Male = true;
    v.Age = 33;
    v.For = "Zed";
    v.Made = Time(SystemTime(std::chrono::seconds(1'800'000'000)));
    lib->voices.push_back(v);
    // Put in with inworld first, so that the order in the file shows the keys are sorted and not
    // written as they were added.
    lib->assign["inworld|b"] = VoiceAssign{"v<1>", 0.75, "Bo", v.Made};
    lib->assign["elevenlabs|a"] = VoiceAssign{"v<1>", 1, "Al", v.Made};
    lib.save();
  }
  std::string text = corvane::test::readFile(folder / "voices" / "designed.json");
  EXPECT_EQ(text.substr(0, text.find("\"at\"")),
            "{\n \"assign\": {\n  \"elevenlabs|a\": {\n   \"voice_id\": \"v\\u003c1\\u003e\",\n"
            "   \"score\": 1,\n   \"name\": \"Al\",\n   ");
  EXPECT_NE(text.find("\"score\": 0.75"), std::string::npos);
  // An empty word list is written as [] and not left out, unlike the empty fields checked next.
  EXPECT_NE(
      text.find(
          "\"prompt\": \"a \\u0026 b\",\n   \"male\": true,\n   \"age\": 33,\n   \"words\": [],\n   \"for\": \"Zed\""),
      std::string::npos)
      << text;
  for (const char* omitted : {"\"accent\"", "\"kind\"", "\"style\"", "\"samples\"", "\"preview\"", "\"preview_url\""})
    EXPECT_EQ(text.find(omitted), std::string::npos) << omitted;
  EXPECT_FALSE(fs::exists(folder / "voices" / "designed.json.tmp"));
  // Python keeps the keys in file order, so comparing them with their sorted list checks the order
  // in the file; the id must also decode back to v<1>.
  test::Ran python =
      test::run("python3", {"-c",
                            "import json,sys; s=json.load(open(sys.argv[1])); "
                            "print(sorted(s['assign']) == list(s['assign']), s['voices'][0]['voice_id'])",
                            (folder / "voices" / "designed.json").string()});
  EXPECT_EQ(python.output, "True v<1>\n");
}

TEST_F(Store, ADamagedStoreIsKeptAsideAndNotWrittenOverByAnEmptyOne) {
  fs::path file = folder / "voices" / "designed.json";
  fs::create_directories(file.parent_path());
  // Cut off inside the voices array, so the whole text fails to parse.
  corvane::test::writeFile(file, R"({"assign": {}, "voices": [{"voice_id": "precious")");
  {
    LibraryLock lib;
    EXPECT_TRUE(lib->voices.empty());
    DesignedVoice v;
    v.Provider = "inworld";
    v.VoiceID = "new";
    lib->voices.push_back(v);
    lib.save();
  }
  auto kept = corvane::test::filesNamed(file.parent_path(), "designed.bad-", ".json");
  ASSERT_EQ(kept.size(), 1u);
  // The copy set aside has the damaged text as it was, while the store itself now holds only what
  // was saved after it.
  EXPECT_NE(corvane::test::readFile(kept[0]).find("precious"), std::string::npos);
  EXPECT_NE(corvane::test::readFile(file).find("\"new\""), std::string::npos);

  // Entries of the wrong type: what decodes is taken, and a copy of the file is kept first.
  corvane::test::writeFile(file, R"({"assign": {"inworld|a": {"voice_id": "ok", "score": 1, "name": "A",
    "at": "2025-01-01T00:00:00Z"}}, "voices": [{"provider": "inworld", "voice_id": "odd", "age": "old"}]})");
  restart();
  LibraryLock lib;
  // The assignment survives the bad voice beside it. Were it missing, operator[] would insert an
  // empty entry and the comparison would fail.
  EXPECT_EQ(lib->assign["inworld|a"].VoiceID, "ok");
  // The second copy has a name of its own and leaves the first in place.
  EXPECT_EQ(corvane::test::filesNamed(file.parent_path(), "designed.bad-", ".json").size(), 2u);
}

TEST_F(Store, TheTableAndAForgottenChoice) {
  npcs::NPC bo = test::person("npc:bo", "Bo", true, 40, "");
  bo.FirstVoice = "inworld|old";
  test::store(bo);
  {
    LibraryLock lib;
    auto add = [&](std::string id, std::string kind, std::string preview, int minutes) {
      DesignedVoice v;
      v.Provider = "inworld";
      v.VoiceID = std::move(id);
      v.Kind = std::move(kind);
      v.Preview = std::move(preview);
      // The offset sets the age: "newer" is added last but made five minutes later, so newest
      // first has to reverse the order of adding.
      v.Made = Time(clock.now() + std::chrono::minutes(minutes));
      lib->voices.push_back(std::move(v));
    };
    // A preview of "-" stands for none: the table shows preview false and samples null for this
    // voice.
    add("older", "", "-", 0);
    add("newer", "imported", "/p/newer.wav", 5);
    lib->assign["inworld|npc:bo"] = VoiceAssign{"older", 0.8, "Bo", timeNow()};
    lib->assign["elevenlabs|npc:al"] = VoiceAssign{"older", 0.9, "Al", timeNow()};
    lib->designFailedAt["inworld|npc:bo"] = clock.now();
  }
  Json table = designedTable();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0]["voice_id"], "newer");  // newest first
  EXPECT_EQ(table[0]["kind"], "imported");
  // With no samples of its own, a voice lists its preview as the only one.
  EXPECT_EQ(table[0]["samples"], Json::array({"/p/newer.wav"}));
  EXPECT_EQ(table[0]["preview"], true);
  EXPECT_EQ(table[0]["used_by"], nullptr);
  // Fixes the number of fields in a row, so a field added to the table needs a change here.
  EXPECT_EQ(table[0].size(), 14u);
  EXPECT_EQ(table[1]["kind"], "designed");
  // Users are gathered by voice id across providers: Al's assignment is under elevenlabs, though
  // the voice itself is an inworld one.
  EXPECT_EQ(table[1]["used_by"], Json::array({"Al", "Bo"}));
  EXPECT_EQ(table[1]["preview"], false);
  EXPECT_EQ(table[1]["samples"], nullptr);

  // Clears the assignment, the failed-design mark and the person's FirstVoice, for this provider
  // and person only; Al's assignment stays.
  forgetDesigned("inworld", "npc:bo");
  EXPECT_FALSE(designedFor("inworld", "npc:bo").Found);
  EXPECT_TRUE(designedFor("elevenlabs", "npc:al").Found);
  EXPECT_EQ(npcs::npcSnapshot("npc:bo").FirstVoice, "");
  LibraryLock lib;
  EXPECT_FALSE(lib->designFailedAt.contains("inworld|npc:bo"));
  EXPECT_EQ(lib->voices.size(), 2u);  // the voice itself stays
}

TEST_F(Store, ANewCloneEntersTheLibraryOnce) {
  npcs::NPC rosa = test::person("npc:rosa", "Rosa", false, 30, "Cuban slang, talks fast");
  registerClone("inworld", "", {"a.wav"}, rosa);  // no id: nothing
  registerClone("inworld", "clone-1", {}, rosa);
  registerClone("inworld", "clone-1", {"a.wav"}, rosa);  // the existing entry gets its files
  registerClone("inworld", "clone-1", {"b.wav"}, rosa);  // and keeps them
  LibraryLock lib;
  ASSERT_EQ(lib->voices.size(), 1u);
  const auto& v = lib->voices[0];
  EXPECT_EQ(v.Kind, "cloned");
  EXPECT_EQ(v.Accent, "cuban");
  // The words come from the style text in lower case and sorted; "talks" is dropped, and "cuban"
  // stays although it is also the accent.
  EXPECT_EQ(v.Words, (std::vector<std::string>{"cuban", "fast", "slang"}));
  EXPECT_EQ(v.Samples, std::vector<std::string>{"a.wav"});
  EXPECT_EQ(v.Style, "Cuban slang, talks fast");
}

}  // namespace
}  // namespace corvane::voices
