// Deleting voice material in bulk through its route: each area with its counts and errors, the clones
// of both spellings of a person's key, recordings of game voices and people, Piper voices named by path,
// library voices whose account deletion fails, the overrides and choices of game voices, an unknown area.
#include "program/voices/bulk_delete.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "program/config/config.h"
#include "program/voices/clones.h"
#include "program/voices/library.h"
#include "tests/program/voices/account_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/wait.h"

namespace corvane::voices::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture sends bulk-delete requests through the route and compares the reply's done counts
// and errors with what is left in the clone table, the library file, the config and the folders.
// The request runs on a second thread while the test thread moves the manual clock, because a
// request that spaces its deletions would otherwise sleep for ever.
class BulkDelete : public AccountTest {
 protected:
  // The base comes first because loadVoiceClones works on the voices folder that the base
  // prepares.
  void SetUp() override {
    AccountTest::SetUp();
    loadVoiceClones();
  }
  // The route's answer; account deletions' spacing on the program's clock (slept by the request's own
  // thread) is let pass.
  Json remove(const Json& body) {
    // Written by the request's thread and read here only after join, so it needs no lock.
    std::pair<int, Json> reply;
    corvane::test::WatchedThread request([&] { reply = call("POST", "/api/voices/bulk-delete", body.dump()); });
    EXPECT_TRUE(corvane::test::waitUntil([&] {
      // Time moves only once the thread is seen waiting with the full 150 ms left, so it cannot
      // jump ahead of a sleep that has not begun. A wait of another length is not served, and the
      // expectation fails instead.
      if (clock.dueIn(request.thread()) == 150ms) advance(150ms);
      return request.done();
    }));
    request.join();
    // Items that could not be deleted are reported in the body of a 200, so a test that expects
    // another status has to use call directly.
    EXPECT_EQ(reply.first, 200) << reply.second.dump();
    return reply.second;
  }
  // Plants a clone in memory without asking the service. The id and the time go under the same
  // key, and neither file is written here.
  void clone(const std::string& key, const std::string& id) {
    auto& store = cloneStore();
    std::lock_guard lock(store.mutex);
    store.table[key] = id;
    store.times[key] = timeNow();
  }
};

// Only the underscore spelling is asked for, yet the colon spelling of the same key must go too.
// The other engine's clone and the other person's clone show that the deletion reaches no further.
TEST_F(BulkDelete, ClonesOfBothSpellingsAndTheirAccountVoices) {
  clone("inworld|npc:pc_1A2B3C4D", "acct__one");
  clone("inworld|npc:pc:1A2B3C4D", "acct__two");
  clone("elevenlabs|npc:pc_1A2B3C4D", "el-keep");
  clone("inworld|npc:other", "acct__other");
  // Puts the times on disk first; otherwise the later check that two keys are gone from the file
  // would prove nothing.
  saveCloneTimes();
  server.addRule(Json{{"api", "inworld_delete"}, {"body", "{}"}});
  Json out = remove(Json{{"area", "refs"}, {"keys", {"npc:pc_1A2B3C4D"}}, {"clones", {"inworld"}}, {"account", true}});
  EXPECT_EQ(out["done"], Json::parse(R"({"account":2,"clones":2})"));
  // With nothing to report, errors is null and not an empty list.
  EXPECT_TRUE(out["errors"].is_null());
  auto table = cloneTable();
  EXPECT_FALSE(table.contains("inworld|npc:pc_1A2B3C4D"));
  EXPECT_FALSE(table.contains("inworld|npc:pc:1A2B3C4D"));
  EXPECT_TRUE(table.contains("elevenlabs|npc:pc_1A2B3C4D"));
  EXPECT_TRUE(table.contains("inworld|npc:other"));
  Json times = Json::parse(*platform::readWholeFile(cloneTimesFile()));
  EXPECT_FALSE(times.contains("inworld|npc:pc_1A2B3C4D"));
  EXPECT_FALSE(times.contains("inworld|npc:pc:1A2B3C4D"));
  EXPECT_TRUE(times.contains("inworld|npc:other"));
  auto deletes = requestsOf("inworld_delete");
  ASSERT_EQ(deletes.size(), 2u);
  // The spelling that was asked for is deleted first. In plain byte order the colon would come
  // before the underscore, and acct__two would lead.
  EXPECT_EQ(deletes[0].target, "/inworld/voices/v1/voices/acct__one");
  // Only the clones that existed count.
  Json again = remove(Json{{"area", "refs"}, {"keys", {"npc:pc_1A2B3C4D"}}, {"clones", {"inworld"}}});
  // A count of nothing is left out here, so done is an empty object, while the library area
  // answers with a zero.
  EXPECT_EQ(again["done"], Json::object());
}

TEST_F(BulkDelete, Recordings) {
  // The folder is named in upper case while the request gives the hash in lower case, so the key
  // has to be normalised before the folder is found.
  fs::path game = voicesFolder() / "game" / "1A2B3C4D";
  fs::create_directories(game);
  makeTone(game / "harvest-1.wav", 120, 0.5);
  corvane::test::writeFile(game / "lines.txt", "hello\n");
  // The request names this one as npc:pc:9; the colon inside the key becomes the underscore of the
  // file name.
  fs::path own = voicesFolder() / "npc" / "pc_9.wav";
  fs::create_directories(own.parent_path());
  corvane::test::writeFile(own, "RIFF");
  Json out = remove(Json{{"area", "refs"},
                         {"keys", {"game:1a2b3c4d", "game:XYZ", "npc:pc:9", "npc:nobody", "voice:x"}},
                         {"recordings", true}});
  // Files are counted, not keys: harvest-1.wav, lines.txt and pc_9.wav make three.
  EXPECT_EQ(out["done"], Json::parse(R"({"recordings":3})"));
  // A bad key is reported and does not stop the ones after it: npc:pc:9 follows game:XYZ and is
  // still deleted. npc:nobody has no recording and gives neither a count nor an error.
  EXPECT_EQ(out["errors"],
            Json::parse(R"(["game:XYZ: bad game voice \"game:XYZ\"", "voice:x: unknown reference \"voice:x\""])"));
  EXPECT_FALSE(fs::exists(game));
  EXPECT_FALSE(fs::exists(own));
}

TEST_F(BulkDelete, PiperVoicesByTheirBaseName) {
  fs::path voices = folder.path() / "piper" / "voices";
  fs::create_directories(voices);
  corvane::test::writeFile(voices / "en_US-amy-low.onnx", "model");
  corvane::test::writeFile(voices / "en_US-amy-low.onnx.json", "{}");
  // Lies outside the voices folder and has to survive whatever folders a name carries.
  corvane::test::writeFile(folder.path() / "keep.onnx", "outside");
  // Names are cut to their last part at either kind of slash, so the first one still finds the
  // voice inside the voices folder.
  Json out = remove(Json{{"area", "piper"}, {"names", {"../../elsewhere/en_US-amy-low", "..\\keep", "missing"}}});
  // The model and its .json file together count as one voice.
  EXPECT_EQ(out["done"], Json::parse(R"({"piper":1})"));
  // The errors carry the shortened name: "..\keep" is reported as keep.
  EXPECT_EQ(out["errors"], Json::parse(R"(["keep: not found", "missing: not found"])"));
  EXPECT_FALSE(fs::exists(voices / "en_US-amy-low.onnx"));
  EXPECT_FALSE(fs::exists(voices / "en_US-amy-low.onnx.json"));
  EXPECT_TRUE(fs::exists(folder.path() / "keep.onnx"));
}

TEST_F(BulkDelete, LibraryVoicesEvenWhenTheAccountRefuses) {
  {
    // The block releases the lock before the request, which changes the same library from another
    // thread.
    LibraryLock lib;
    for (const char* id : {"el-a", "el-b"}) {
      DesignedVoice v;
      v.Provider = "elevenlabs";
      v.VoiceID = id;
      lib->voices.push_back(v);
    }
    lib.save();
  }
  // Without a times limit the rule answers both deletions with the refusal.
  server.addRule(Json{{"api", "elevenlabs_delete"}, {"status", 403}, {"reply", "no"}});
  Json out = remove(
      Json{{"area", "library"},
           {"items", {{{"provider", "elevenlabs"}, {"id", "el-a"}}, {{"provider", "elevenlabs"}, {"id", "el-b"}}}},
           {"account", true}});
  // The entries leave the library although the account kept the voices. The account count is
  // present as 0 because account deletion was asked for.
  EXPECT_EQ(out["done"], Json::parse(R"({"account":0,"library":2})"));
  ASSERT_EQ(out["errors"].size(), 2u);
  EXPECT_TRUE(out["errors"][0].get<std::string>().starts_with("el-a: HTTP 403: ")) << out.dump();
  Json store = Json::parse(*platform::readWholeFile(designedFile()));
  EXPECT_TRUE(store["voices"].empty());
  EXPECT_EQ(remove(Json{{"area", "library"}})["done"], Json::parse(R"({"library":0})"));
}

TEST_F(BulkDelete, GameVoicesOverridesAndChoices) {
  updateConfig([](Config& c) {
    c.VoiceOverrides["0000ABCD"] = "acct__fixed";
    c.VoiceOverrides["0000FFFF"] = "acct__kept";
  });
  npcs::NPC same = person("pc:1", "Ana", false, 30, "calm");
  // Matches the override key 0000ABCD: a game voice is a number on the person and eight hex digits
  // in the config and in the request.
  same.GameVoice = 0xABCD;
  same.FirstVoice = "acct__first";
  npcs::NPC other = person("pc:2", "Bo", true, 40, "loud");
  other.GameVoice = 0xFFFF;
  // Has no game voice set, so the reset must not touch this person's choice.
  npcs::NPC none = person("pc:3", "Cy", true, 50, "slow");
  store(same);
  store(other);
  store(none);
  {
    LibraryLock lib;
    for (const char* key : {"inworld|pc:1", "inworld|pc:2", "inworld|pc:3"})
      lib->assign[key] = VoiceAssign{"v", 0.7, "x", {}};
    lib.save();
  }
  Json out = remove(Json{{"area", "game"}, {"hashes", {"0000abcd", "00001234"}}, {"override", true}, {"reset", true}});
  // The hash 00001234 has neither an override nor a person, so it adds to neither count and is no
  // error.
  EXPECT_EQ(out["done"], Json::parse(R"({"overrides":1,"people":1})"));
  EXPECT_TRUE(out["errors"].is_null());
  EXPECT_FALSE(C()->VoiceOverrides.contains("0000ABCD"));
  EXPECT_TRUE(C()->VoiceOverrides.contains("0000FFFF"));
  Json store = Json::parse(*platform::readWholeFile(designedFile()));
  EXPECT_FALSE(store["assign"].contains("inworld|pc:1"));
  EXPECT_TRUE(store["assign"].contains("inworld|pc:2"));
  EXPECT_TRUE(store["assign"].contains("inworld|pc:3"));
}

// An area that is a string but unknown is an error inside a 200; an area of the wrong type makes
// the whole body a bad request.
TEST_F(BulkDelete, AnUnknownAreaAndABadBody) {
  Json out = remove(Json{{"area", "clones"}});
  EXPECT_EQ(out, Json::parse(R"({"done":{},"errors":["unknown area clones"]})"));
  auto [status, body] = call("POST", "/api/voices/bulk-delete", R"({"area": 5})");
  EXPECT_EQ(status, 400);
  EXPECT_EQ(body, Json::parse(R"({"error":"bad request"})"));
}

}  // namespace
}  // namespace corvane::voices::test
