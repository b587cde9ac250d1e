// The people, persistent people and recording routes through the installed program's route table: the
// cases the whole program over HTTP (tests/e2e/people_voices.sh) cannot set up, such as a follower in
// the store, a person leaving the snapshot, a taken name, the voice identity not installed, or installed
// with a library entry outside its folder and clones under both forms of a key.
#include "program/web/character_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "program/base/text.h"
#include "program/memory/memory_store.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/voices/clones.h"
#include "program/voices/install.h"
#include "program/voices/library.h"
#include "program/web/persistent_routes.h"
#include "program/web/voice_sample_routes.h"
#include "tests/program/web/dashboard_fixture.h"

namespace corvane::web {
namespace {

using corvane::test::SnapPerson;
using corvane::test::SnapPlayer;
using corvane::test::SnapshotLine;

// Sends requests to the installed program's route table after placing people straight into the
// store, then checks the answer and what is left in the store, the relations or the voice library.
// The helpers hold the store's mutex only for their own access, never across a request. The
// program starts without the voice identity; tests that need it install it, which also rebuilds
// the route table, before they fill the library or the clone table.
class CharacterRoutes : public test::DashboardTest {
 protected:
  // Finishes the record, with the caller's change, before taking the lock, so the callback runs
  // without the mutex. A record under the same key is replaced, and an empty id adds no entry to
  // the id lookup.
  void put(const std::string& key, const std::string& id, std::function<void(npcs::NPC&)> change = {}) {
    auto npc = std::make_shared<npcs::NPC>();
    npc->Key = key;
    npc->ID = id;
    npc->Name = "Person " + key;
    npc->LastSeen = timeNow();
    if (change) change(*npc);
    std::lock_guard lock(npcs::storeMutex());
    npcs::storeMaps().records[key] = npc;
    if (!id.empty()) npcs::storeMaps().ids[id] = key;
  }
  bool has(const std::string& key) {
    std::lock_guard lock(npcs::storeMutex());
    return npcs::storeMaps().records.contains(key);
  }
  // A prefix of 28 characters and four digits make 32: entity(1) ends in 1001. The length holds
  // for n from 0 to 8999.
  static std::string entity(int n) { return "0000000200000001000000000000" + std::to_string(1000 + n); }
  // The voice identity above the dashboard, and the routes again with its own.
  void installVoices() {
    voices::install(*program_);
    // The table built earlier belongs to the program without voices, so it is replaced.
    routes_ = buildRouteTable();
  }
};

TEST_F(CharacterRoutes, TheClearModesChooseTheirRecordsAndKeepFollowers) {
  // The rows run on what the earlier ones left. "plain1" goes by key, so "nonpersistent" finds
  // only "plain2" and counts 1; "persistent" then takes "cv:1", and "all" counts 0 because only
  // the follower remains. Naming the follower's key does not remove it either.
  struct Case {
    std::string body;
    int cleared;
    std::vector<std::string> gone, kept;
  } cases[] = {
      {R"({"mode":"keys","keys":["follower"]})", 0, {}, {"follower"}},
      {R"({"mode":"keys","keys":["plain1"]})", 1, {"plain1"}, {"plain2", "cv:1"}},
      {R"({"mode":"nonpersistent"})", 1, {"plain2"}, {"cv:1", "follower"}},
      {R"({"mode":"persistent"})", 1, {"cv:1"}, {"follower"}},
      {R"({"mode":"all"})", 0, {}, {"follower"}},
  };
  put("follower", entity(1), [](npcs::NPC& n) { n.Following = true; });
  put("plain1", entity(2));
  put("plain2", entity(3));
  // The CVID is what makes this record persistent for the clear modes.
  put("cv:1", entity(4), [](npcs::NPC& n) { n.CVID = "cv-0001"; });
  for (const auto& c : cases) {
    auto answer = call("POST", "/api/fw/npcs/clear", c.body);
    ASSERT_EQ(answer.status, 200) << c.body << answer.body;
    EXPECT_EQ(answer.json["cleared"], c.cleared) << c.body;
    for (const auto& key : c.gone) EXPECT_FALSE(has(key)) << c.body << " " << key;
    for (const auto& key : c.kept) EXPECT_TRUE(has(key)) << c.body << " " << key;
  }
  // An empty body is refused like an unknown mode; it is not taken to mean "all".
  for (std::string body : {"", "not json", R"({"mode":"most"})"}) {
    auto answer = call("POST", "/api/fw/npcs/clear", body);
    EXPECT_EQ(answer.status, 400) << body;
    EXPECT_EQ(answer.json["error"], "mode: all, persistent, nonpersistent or keys") << body;
  }
}

TEST_F(CharacterRoutes, GenerationWorksWithAIOffAndAnswersTheModelsError) {
  put("ana", entity(1));
  updateConfig([](Config& c) { c.AIOn = false; });
  // The rule with a match stands before the one without, which answers the other requests.
  server_.setScript(
      {{"rules", Json::array({{{"match", "BROKEN"}, {"status", 400}, {"reply", "no"}},
                              {{"reply", R"({"summary":"A cook.","full_name":"Ana Lopez","occupation":"cook"})"}}})}});
  auto made = call("POST", "/api/character/generate", R"({"key":"ana","extra":"fine"})");
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_EQ(made.json["full_name"], "Ana Lopez");
  // A missing Bio becomes an empty one, so the check fails with a message and does not throw.
  EXPECT_EQ(npcs::npcSnapshot("ana").Bio.value_or(npcs::Bio{}).Summary, "A cook.") << "stored";
  // The model's own 400 reaches the page as 502, which keeps it apart from the 400 for a request
  // without a key.
  EXPECT_EQ(call("POST", "/api/character/generate", R"({"key":"ana","extra":"BROKEN"})").status, 502);
  EXPECT_EQ(call("POST", "/api/character/generate", R"({"extra":"x"})").status, 400);
}

TEST_F(CharacterRoutes, PersistentPeopleAreOnlineOnlyWhileInTheSnapshot) {
  // The entity id ties this record to the person in the snapshot below.
  put("cv:1", entity(1), [](npcs::NPC& n) {
    n.CVID = "cv-0001";
    n.History.push_back({});
  });
  // The person stands 3 and 4 away from the player on two axes and level on the third, so the
  // distance is the root of 9 + 16, which is 5.
  snap(SnapshotLine().player(SnapPlayer().at(100, 200, 30)).person(SnapPerson(entity(1)).at(103, 204, 30)));
  Json first = call("GET", "/api/fw/persistent").json["personas"][0];
  EXPECT_EQ(first["online"], true);
  EXPECT_NEAR(first["distance"].get<double>(), 5.0, 1e-6);
  // The record has one history entry, but the list leaves it null.
  EXPECT_TRUE(first["history"].is_null());
  // The same player with nobody around: the record stays in the store and only its presence ends.
  snap(SnapshotLine().player(SnapPlayer().at(100, 200, 30)).people());
  // This route answers a bare array, while the one above wraps it in "personas".
  Json gone = call("GET", "/api/v1/persistent").json[0];
  EXPECT_EQ(gone["online"], false);
  // -1 stands for no distance while the person is offline.
  EXPECT_EQ(gone["distance"], -1);
  EXPECT_EQ(call("GET", "/api/v1/persistent/CV-0001").status, 404) << "the id in other case";
}

TEST_F(CharacterRoutes, TheEditChecksNamesAndDates) {
  put("cv:1", entity(1), [](npcs::NPC& n) {
    n.CVID = "cv-0001";
    n.Name = "Ana Lopez";
    n.DOB = "1980-01-02";
    n.Nickname = "Annie";
  });
  put("cv:2", entity(2), [](npcs::NPC& n) {
    n.CVID = "cv-0002";
    n.Name = "Bo Diaz";
  });
  // Each row holds one edit and the state of "cv:1" after it, carried over from row to row. A
  // person may take their own name in other capitals, but another person's name is a conflict in
  // any case. 1981-02-30 does not exist, while 1984-02-29 does because 1984 is a leap year. An
  // empty date leaves the old one in place, whereas an empty nickname clears it.
  struct Case {
    std::string body;
    int status;
    std::string name, dob, nickname;
  } cases[] = {
      {R"({"cv":"cv-0001","name":"ana lopez"})", 200, "ana lopez", "1980-01-02", "Annie"},
      {R"({"cv":"cv-0001","name":"BO DIAZ"})", 409, "ana lopez", "1980-01-02", "Annie"},
      {R"({"cv":"cv-0001","dob":"1981-02-30"})", 400, "ana lopez", "1980-01-02", "Annie"},
      {R"({"cv":"cv-0001","dob":"1984-02-29"})", 200, "ana lopez", "1984-02-29", "Annie"},
      {R"({"cv":"cv-0001","dob":"84-02-29"})", 400, "ana lopez", "1984-02-29", "Annie"},
      {R"({"cv":"cv-0001","dob":""})", 200, "ana lopez", "1984-02-29", "Annie"},
      {R"({"cv":"cv-0001","nickname":""})", 200, "ana lopez", "1984-02-29", ""},
      {R"({"cv":"cv-0009","name":"X"})", 404, "ana lopez", "1984-02-29", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("POST", "/api/fw/persistent/edit", c.body).status, c.status) << c.body;
    // Read again after refused edits too, which shows that they changed nothing.
    npcs::NPC now = npcs::npcSnapshot("cv:1");
    EXPECT_EQ(now.DOB, c.dob) << c.body;
    EXPECT_EQ(now.Nickname, c.nickname) << c.body;
  }
  // Compared in lower case, so this checks the letters of the name and not its capitals.
  EXPECT_EQ(lowerAscii(npcs::npcSnapshot("cv:1").Name), "ana lopez");
}

TEST_F(CharacterRoutes, ForgetRemovesTheRecordItsMemoriesAndRelations) {
  put("cv:1", entity(1), [](npcs::NPC& n) { n.CVID = "cv-0001"; });
  put("plain", entity(2));
  // One relation with the person to be forgotten and one without, to tell a targeted removal from
  // a full one.
  memory::bumpRelation("cv:1", "plain", "met", 2, 1);
  memory::bumpRelation("plain", "player", "met", 2, 1);
  ASSERT_EQ(call("POST", "/api/fw/persistent/forget", R"({"cv":"cv-0001"})").status, 200);
  EXPECT_FALSE(has("cv:1"));
  // Both sides are checked, since a person can be either end of a relation.
  for (const auto& r : memory::allRelations()) EXPECT_TRUE(r.A != "cv:1" && r.B != "cv:1") << r.A << " " << r.B;
  EXPECT_EQ(memory::allRelations().size(), 1u) << "the other relation stays";
  // The record is gone, so a second forget finds nobody.
  EXPECT_EQ(call("POST", "/api/fw/persistent/forget", R"({"cv":"cv-0001"})").status, 404);
}

TEST_F(CharacterRoutes, ARecallWhileNotPlayingIsQueuedAndDescribeNeedsVision) {
  put("cv:1", entity(1), [](npcs::NPC& n) {
    n.CVID = "cv-0001";
    n.Name = "Ana";
  });
  // No snapshot has been sent, so the game counts as not playing; the recall still succeeds and is
  // kept for later.
  auto recalled = call("POST", "/api/v1/persistent/cv-0001/recall");
  ASSERT_EQ(recalled.status, 200) << recalled.body;
  EXPECT_EQ(recalled.json["how"], "queued");
  EXPECT_FALSE(recalled.json["message"].get<std::string>().empty());
  auto described = call("POST", "/api/fw/persistent/describe", R"({"cv":"cv-0001"})");
  EXPECT_EQ(described.status, 409);
  // The name in the message comes from the stored record.
  EXPECT_EQ(described.json["error"], "Ana has to be on screen, close by (and the vision role needs a key)");
}

TEST_F(CharacterRoutes, AContactIsSetOnlyWithThePlayer) {
  // The request succeeds, but the contact flag is dropped because neither side is the player.
  auto bumped = call("POST", "/api/v1/relationships", R"({"a":"x","b":"y","familiarity":1,"contact":true})");
  ASSERT_EQ(bumped.status, 200) << bumped.body;
  EXPECT_EQ(bumped.json["contact"], false);
  call("POST", "/api/v1/relationships", R"({"a":"player","b":"y","familiarity":1,"contact":true})");
  EXPECT_TRUE(memory::getRelation("player", "y").Contact);
  // Checked in the store as well as in the answer above.
  EXPECT_FALSE(memory::getRelation("x", "y").Contact);
  EXPECT_EQ(call("POST", "/api/v1/relationships", "nope").status, 400);
}

TEST_F(CharacterRoutes, WithoutTheVoiceIdentityTheLibraryRoutesSayItIsMissing) {
  // The first row spells out std::tuple so that the list's type can be deduced; the others then
  // need only braces.
  for (auto [method, path, body] :
       {std::tuple{"GET", "/api/voices/designed", ""},
        {"POST", "/api/voices/designed/forget", R"({"key":"a"})"},
        {"GET", "/api/fw/voice-samples", ""},
        {"POST", "/api/fw/voice-samples/clone", R"({"provider":"inworld","key":"npc:a"})"}}) {
    auto answer = call(method, path, body);
    EXPECT_EQ(answer.status, 501) << path;
    EXPECT_NE(answer.body.find("isn't available"), std::string::npos) << answer.body;
  }
  // The key is checked before the voice identity, so this is 400 and not 501. A key without a
  // provider gets past the check, as the row above shows.
  auto noKey = call("POST", "/api/voices/designed/forget", "{}");
  EXPECT_EQ(noKey.status, 400);
  EXPECT_EQ(noKey.body, "need provider and key\n");
}

// With the voice identity installed: what the routes make of its library and its clones.
TEST_F(CharacterRoutes, ThePreviewComesOnlyFromTheVoicesFolder) {
  std::filesystem::create_directories(folder_ / "voices" / "previews");
  {
    // Each temporary stream closes at the end of its statement, so the files are complete before a
    // request reads them.
    std::ofstream(folder_ / "voices" / "previews" / "v1.wav") << "RIFF-inside";
    std::ofstream(folder_ / "outside.wav") << "RIFF-outside";
  }
  installVoices();
  {
    // Held only in this block, so the library is free again before the requests below.
    voices::LibraryLock lib;
    auto add = [&](const std::string& id, const std::filesystem::path& preview) {
      voices::DesignedVoice voice;
      voice.Provider = "inworld";
      voice.VoiceID = id;
      voice.Preview = preview.string();
      lib->voices.push_back(voice);
    };
    // Of two entries with one id, the later one's preview is sent.
    add("in", folder_ / "outside.wav");
    add("in", folder_ / "voices" / "previews" / "v1.wav");
    add("out", folder_ / "outside.wav");
    // As text this path starts with the voices folder, but its ".." leads out to the outside file.
    // A plain prefix comparison would accept it.
    add("climb", folder_ / "voices" / ".." / "outside.wav");
  }
  auto inside = call("GET", "/api/voices/library/preview?id=in");
  EXPECT_EQ(inside.status, 200);
  EXPECT_EQ(inside.body, "RIFF-inside");
  EXPECT_EQ(inside.header("Content-Type"), "audio/wav");
  EXPECT_EQ(inside.header("Accept-Ranges"), "bytes");
  // The page's player seeks: a part of the file, or 416 past its end ("RIFF-inside" is 11 bytes).
  struct Ranged {
    // "bytes=-6" asks for the last six bytes: 11 - 6 = 5, so 5-10. An end past the file is cut to
    // 10, and a start of 11 lies just beyond the last byte. Several ranges at once, or a unit
    // other than bytes, are ignored and the whole file is sent with 200.
    std::string range;
    int status;
    std::string body, contentRange;
  } ranges[] = {{"bytes=5-10", 206, "inside", "bytes 5-10/11"}, {"bytes=5-", 206, "inside", "bytes 5-10/11"},
                {"bytes=-6", 206, "inside", "bytes 5-10/11"},   {"bytes=0-99", 206, "RIFF-inside", "bytes 0-10/11"},
                {"bytes=11-", 416, "", "bytes */11"},           {"bytes=0-1,4-5", 200, "RIFF-inside", ""},
                {"pages=1-2", 200, "RIFF-inside", ""}};
  for (const Ranged& r : ranges) {
    Headers headers;
    headers.set("Range", r.range);
    auto part = call("GET", "/api/voices/library/preview?id=in", "", headers);
    EXPECT_EQ(part.status, r.status) << r.range;
    EXPECT_EQ(part.body, r.body) << r.range;
    // An empty expectation means that no Content-Range is sent.
    EXPECT_EQ(part.header("Content-Range"), r.contentRange) << r.range;
  }
  // A preview outside the folder and an unknown id get the same answer.
  for (std::string id : {"out", "climb", "none"}) {
    auto refused = call("GET", "/api/voices/library/preview?id=" + id);
    EXPECT_EQ(refused.status, 404) << id;
    EXPECT_EQ(refused.body, "no preview\n") << id;
  }
}

TEST_F(CharacterRoutes, CloningNeedsACloningEngineAndForgettingTakesTheStoreKey) {
  installVoices();
  {
    auto& store = voices::cloneStore();
    std::lock_guard lock(store.mutex);
    // Keys are the provider, a bar and the voice key. The first and third differ only in a colon
    // against an underscore, which is what the forget request below has to tell apart.
    store.table = {{"inworld|npc:pc:1A2B", "a"}, {"elevenlabs|game:00ABCDEF", "b"}, {"inworld|npc:pc_1A2B", "kept"}};
  }
  // The clone request names no provider, so the configured engine decides, and this one does not
  // clone.
  updateConfig([](Config& c) { c.TTSEngine = "piper"; });
  auto refused = call("POST", "/api/fw/voice-samples/clone", R"({"key":"npc:pc:1A2B"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json["error"], "pick Inworld or ElevenLabs as the voice engine first");
  // "npc:pc_1A2B" is turned into "npc:pc:1A2B" before the lookup, so the clone "a" goes and "kept"
  // stays.
  EXPECT_EQ(call("POST", "/api/fw/voice-samples/forget-clone", R"({"provider":"inworld","key":"npc:pc_1A2B"})").status,
            200);
  EXPECT_EQ(
      call("POST", "/api/fw/voice-samples/forget-clone", R"({"provider":"elevenlabs","key":"game:00ABCDEF"})").status,
      200);
  // The file-key form names the store key's clone; a clone under the file key itself is another's.
  EXPECT_EQ(voices::cloneTable(), (std::map<std::string, std::string>{{"inworld|npc:pc_1A2B", "kept"}}));
}

TEST_F(CharacterRoutes, TheClothingCatalogueIsAnEmptyListBeforeItLoads) {
  auto clothing = call("GET", "/api/fw/clothing");
  EXPECT_EQ(clothing.status, 200);
  // Before loading, the answer is an empty array with 200, not null or an error.
  EXPECT_EQ(clothing.body, "[]\n");
}

TEST(RecordingNames, OnlyPlainNamesAndRealHashesPass) {
  // The extension matches in any case. "..wav" passes because a dot is left before the extension
  // and nothing in it separates folders.
  for (std::string_view name : {"a.wav", "upload-1.WAV", "..wav"}) EXPECT_TRUE(plainWavName(name)) << name;
  // ".wav" has no name before the extension. Slashes, backslashes and a drive colon are refused
  // because they could lead to another folder, and the extension has to come last.
  for (std::string_view name : {"", ".wav", "..", "../a.wav", "a\\b.wav", "c:a.wav", "a.wav.txt", "config.json"})
    EXPECT_FALSE(plainWavName(name)) << name;
  // Eight hex digits, returned in capitals; anything else gives an empty string.
  EXPECT_EQ(gameHashOf("00abcdef"), "00ABCDEF");
  // Among these are a "g", which is no hex digit, then nine digits and seven.
  for (std::string_view rest : {"..", "00abcdeg", "00abcdef0", "0abcdef", "../../x"})
    EXPECT_EQ(gameHashOf(rest), "") << rest;
  // 2000 is divisible by 400, so it has a 29 February; 1900 is divisible by 100 but not by 400, so
  // the same day is refused below.
  for (std::string_view date : {"2000-02-29", "1999-12-31"}) EXPECT_TRUE(calendarDate(date)) << date;
  // The form is strict as well: a month of one digit is refused even where the date would exist.
  for (std::string_view date : {"1900-02-29", "2001-02-30", "2001-13-01", "2001-1-01", "2001-01-00", "abcd-01-01"})
    EXPECT_FALSE(calendarDate(date)) << date;
}

}  // namespace
}  // namespace corvane::web
