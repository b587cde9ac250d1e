// The voices on the user's accounts: each service's kinds and ownership, the sex and age guess, the
// list with both paging schemes and the older ElevenLabs list, an import job from start to end, removal
// and deletion, all through the routes and the model test server.
#include "program/voices/account.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "program/voices/account_import.h"
#include "program/voices/library.h"
#include "tests/program/voices/account_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/wait.h"

namespace corvane::voices::test {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;

// Checks account voices from the reading of one voice to the routes that list, import and delete
// them. The AccountRules tests feed JSON or plain fields straight to the parsing and guessing
// functions, without a server. The AccountVoices tests script the model test server, call a route,
// and compare the reply with the requests the server saw and the library file on disk. Imports run
// in the background, so those tests poll the status route until the phase settles. Deletions wait
// on the program's clock, which the tests move by hand from another thread.
TEST(AccountRules, InworldKindsAndOwnership) {
  struct Case {
    std::string source, id, kind;
    bool mine;
  } cases[] = {
      {"", "acct__maria", "custom", true}, {"", "maria", "system", false},    {"IVC", "v1", "instant clone", true},
      {" tvd ", "v2", "designed", true},   {"PVC", "v3", "pro clone", true},  {"SYSTEM", "v4", "system", false},
      {"OTHER", "v5", "other", false},     {"Studio", "v6", "studio", false}, {"SYSTEM", "x__y", "system", true},
  };
  // The source decides the kind, with case and outer spaces ignored, and a source without a kind
  // of its own is passed on in lower case. Ownership also looks at the id: a double underscore
  // makes x__y the user's own although its kind stays system. With no source the id decides both,
  // so acct__maria is custom and maria is system.
  for (const auto& c : cases) {
    AccountVoice v = inworldVoice(Json{{"voiceId", c.id}, {"source", c.source}});
    EXPECT_EQ(v.Kind, c.kind) << c.source << " " << c.id;
    EXPECT_EQ(v.Mine, c.mine) << c.source << " " << c.id;
    EXPECT_EQ(v.Deletable, c.mine);
    EXPECT_EQ(v.Name, c.id) << "an empty display name is the id";
  }
  AccountVoice tagged = inworldVoice(Json{{"voiceId", "t"},
                                          {"displayName", "Tess"},
                                          {"description", "Warm voice."},
                                          {"tags", {"calm", "british"}},
                                          {"gender", "FEMALE"},
                                          {"ageGroup", "Young"},
                                          {"languageCode", "en-GB"}});
  // Tags are joined with spaces and added after the description, so their words count as
  // descriptive text too.
  EXPECT_EQ(tagged.Description, "Warm voice. calm british");
  EXPECT_EQ(tagged.Gender, "female");
  EXPECT_EQ(tagged.AgeGroup, "young");
  EXPECT_EQ(tagged.Lang, "en-GB");
  EXPECT_EQ(tagged.Accent, "british");
}

TEST(AccountRules, ElevenLabsKindsAndOwnership) {
  struct Case {
    std::string category, kind;
    bool mine;
  } cases[] = {{"premade", "premade", false},
               {"", "voice", false},
               {"cloned", "cloned", true},
               {"generated", "generated", true},
               {"professional", "professional", true}};
  // An empty category becomes the plain kind "voice" and is not the user's own, so it cannot be
  // deleted either.
  for (const auto& c : cases) {
    AccountVoice v = elevenVoice(Json{{"voice_id", "e"}, {"name", "E"}, {"category", c.category}});
    EXPECT_EQ(v.Kind, c.kind) << c.category;
    EXPECT_EQ(v.Mine, c.mine) << c.category;
    EXPECT_EQ(v.Deletable, c.mine) << c.category;
  }
  AccountVoice labelled = elevenVoice(Json{{"voice_id", "l"},
                                           {"name", "Lily"},
                                           {"description", "Soft."},
                                           {"labels", {{"gender", "Female"}, {"age", "Old"}, {"accent", "Irish"}}},
                                           {"preview_url", "https://example.test/l.mp3"}});
  // Labels follow the description as "key: value" pairs in key order, because the JSON object
  // sorts its keys: accent, age, gender, whatever order they were written in.
  EXPECT_EQ(labelled.Description, "Soft. accent: Irish, age: Old, gender: Female");
  EXPECT_EQ(labelled.Gender, "female");
  EXPECT_EQ(labelled.AgeGroup, "old");
  // The accent keeps its capital letter, while gender and age group are turned to lower case.
  EXPECT_EQ(labelled.Accent, "Irish");
  EXPECT_EQ(labelled.PreviewURL, "https://example.test/l.mp3");
  EXPECT_TRUE(labelled.Lang.empty());
}

TEST(AccountRules, SexAndAgeFromNameDescriptionAndLabels) {
  struct Case {
    std::string name, description, gender, ageGroup;
    bool male;
    std::int64_t age;
  } cases[] = {
      {"Narrator", "gravelly old sailor", "", "", true, 66},
      {"Narrator", "gravelly old sailor", "", "middle aged", true, 44},
      {"Narrator", "a 27 year old", "", "", true, 27},
      {"Narrator", "a 12 year old", "", "", true, 66},
      {"Marcus", "", "female", "", false, 35},
      {"Narrator", "a young woman from the coast", "", "", false, 23},
      {"Narrator", "calm lady", "", "elderly", false, 67},
      {"Narrator", "teen girl", "male", "young", true, 24},
      {"Narrator", "senior voice, 91 years", "", "", true, 66},
      {"Narrator", "", "", "", true, 35},
  };
  // The service's own fields outrank words in the text: "teen girl" marked male and young gives a
  // man of 24, and "middle aged" beats "old". A stated age is used when plausible, so 27 is taken,
  // but 12 and 91 are passed over and the words "old" and "senior" give 66. With no clue at all
  // the result is a man of 35.
  for (const auto& c : cases) {
    AccountVoice v;
    v.Name = c.name;
    v.Description = c.description;
    v.Gender = c.gender;
    v.AgeGroup = c.ageGroup;
    auto [male, age] = voiceSexAge(v);
    EXPECT_EQ(male, c.male) << c.name << " / " << c.description << " / " << c.gender;
    EXPECT_EQ(age, c.age) << c.name << " / " << c.description << " / " << c.ageGroup;
  }
}

// Adds direct access to the voice library: libraryEntry() stores an entry without a service call,
// and designed() reads the file back, so the checks cover what was saved and not just what is in
// memory. The file must exist before designed() is called, since its result is used unchecked.
class AccountVoices : public AccountTest {
 protected:
  // An empty kind stands for a voice the program made itself and "imported" for one taken from the
  // account; the list's made_by_corvane flag depends on this difference.
  void libraryEntry(const std::string& provider, const std::string& id, const std::string& kind) {
    LibraryLock lib;
    DesignedVoice v;
    v.Provider = provider;
    v.VoiceID = id;
    v.For = id;
    v.Kind = kind;
    lib->voices.push_back(v);
    lib.save();
  }
  Json designed() { return Json::parse(*platform::readWholeFile(designedFile())); }
};

TEST_F(AccountVoices, InworldPagesOwnVoicesFirstAndLibraryFlags) {
  // The server hands out two voices a page whatever size is asked for, so five voices take three
  // requests, with the tokens page-2 and page-4 between them.
  server.addRule(
      Json{{"api", "inworld_voices"},
           {"page_size", 2},
           {"voices",
            {inworld("zed", "Zed", "SYSTEM"), inworld("acct__bo", "bo", "IVC"), inworld("amy", "Amy", "SYSTEM"),
             inworld("acct__al", "Al", "TVD"), inworld("carl", "Carl", "SYSTEM")}}});
  libraryEntry("inworld", "acct__al", "");
  libraryEntry("inworld", "amy", "imported");
  libraryEntry("elevenlabs", "zed", "");
  // This goes through curl and a real server, so the status is text here and not a number as with
  // call().
  auto [status, list] = curl("GET", "/api/voices/account?provider=inworld");
  ASSERT_EQ(status, "200") << list.dump();
  std::vector<std::string> order;
  for (const auto& v : list) order.push_back(v["id"]);
  // The user's own voices come first and the stock voices after them, each group in alphabetical
  // order, although the server sent them mixed.
  EXPECT_EQ(order, (std::vector<std::string>{"acct__al", "acct__bo", "amy", "carl", "zed"}));
  EXPECT_EQ(list[0]["in_library"], true);
  EXPECT_EQ(list[0]["made_by_corvane"], true);
  EXPECT_EQ(list[2]["in_library"], true);
  EXPECT_EQ(list[2]["made_by_corvane"], false);
  EXPECT_EQ(list[4]["in_library"], false) << "another provider's entry of that id";
  EXPECT_EQ(list[1]["kind"], "instant clone");
  EXPECT_EQ(list[1]["deletable"], true);

  auto pages = requestsOf("inworld_voices");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].target, "/inworld/voices/v1/voices?pageSize=500");
  EXPECT_EQ(pages[1].target, "/inworld/voices/v1/voices?pageSize=500&pageToken=page-2");
  EXPECT_EQ(pages[2].target, "/inworld/voices/v1/voices?pageSize=500&pageToken=page-4");
  EXPECT_EQ(pages[0].header("Authorization"), "Basic aW53b3JsZC1rZXk=");
}

TEST_F(AccountVoices, ElevenLabsPagesAndTheOlderListWhenTheNewOneFails) {
  Json voices = {eleven("e3", "Cleo", "premade"), eleven("e1", "Abe", "cloned"), eleven("e2", "Bea", "generated")};
  server.addRule(Json{{"api", "elevenlabs_voices"}, {"page_size", 2}, {"voices", voices}});
  auto [status, list] = call("GET", "/api/voices/account?provider=elevenlabs");
  ASSERT_EQ(status, 200) << list.dump();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], "e1");
  EXPECT_EQ(list[2]["id"], "e3");
  EXPECT_EQ(list[2]["mine"], false);
  auto pages = requestsOf("elevenlabs_voices");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].target, "/eleven/v2/voices?page_size=100&include_total_count=true");
  EXPECT_EQ(pages[1].target, "/eleven/v2/voices?page_size=100&include_total_count=true&next_page_token=page-2");
  EXPECT_EQ(pages[0].header("xi-api-key"), "el-key-0123456789");

  // Forget the requests of the paged list, so that the indexes below count from the fallback's
  // first request.
  server.clearRequests();
  // Paths with /v2/ fail and other paths still answer, so the list can only come from the older
  // address. Two requests are expected: the failed one and its replacement.
  server.setScript(Json{{"rules",
                         {Json{{"api", "elevenlabs_voices"}, {"path", "/v2/"}, {"status", 500}},
                          Json{{"api", "elevenlabs_voices"}, {"voices", voices}}}}});
  auto [older, fallback] = call("GET", "/api/voices/account?provider=elevenlabs");
  ASSERT_EQ(older, 200) << fallback.dump();
  EXPECT_EQ(fallback.size(), 3u);
  pages = requestsOf("elevenlabs_voices");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].target, "/eleven/v1/voices");

  // This rule names no path, so the older list is refused as well. The route answers 400 and
  // carries the service's own status in the error text.
  server.setScript(Json{{"rules", {Json{{"api", "elevenlabs_voices"}, {"status", 401}, {"reply", "bad key"}}}}});
  auto [refused, error] = call("GET", "/api/voices/account?provider=elevenlabs");
  EXPECT_EQ(refused, 400);
  EXPECT_TRUE(error["error"].get<std::string>().starts_with("HTTP 401: ")) << error.dump();
  auto [other, unknown] = call("GET", "/api/voices/account?provider=piper");
  EXPECT_EQ(other, 400);
  EXPECT_EQ(unknown["error"], "only Inworld and ElevenLabs");
}

TEST_F(AccountVoices, AnImportRunsFromTheListToDone) {
  SessionCapture session;
  // Six voices cover the possible outcomes. Dennis is a stock voice and falls outside the scope
  // "mine", which leaves five: Maria and Kate are imported, Old is already in the library, Diego
  // is not English and the nameless one has no id. Kate's "EN_us" shows that the case of the
  // language code does not matter.
  server.addRule(Json{{"api", "inworld_voices"},
                      {"voices",
                       {inworld("acct__maria", "Maria", "IVC", "EN_US", "Warm Cuban voice"),
                        inworld("acct__diego", "Diego", "IVC", "es-MX"), inworld("acct__old", "Old", "TVD"),
                        inworld("dennis", "Dennis", "SYSTEM"), inworld("acct__kate", "Kate", "PVC", "EN_us"),
                        inworld("", "Nameless", "IVC")}}});
  libraryEntry("inworld", "acct__old", "");
  {
    LibraryLock lib;
    // Set the limit flag beforehand, so that the check near the end proves the import cleared it.
    lib->limitHit["inworld"] = true;
  }
  std::pair<int, Json> started, again;
  {
    // While the library is held the job cannot get past its first step.
    LibraryLock held;
    // No scope is given, so the reply must show the default, "mine". The second call differs in
    // scope and is still refused: one import at a time runs for a provider.
    started = call("POST", "/api/voices/account/import", R"({"provider":"inworld"})");
    again = call("POST", "/api/voices/account/import", R"({"provider":"inworld","scope":"all"})");
  }
  ASSERT_EQ(started.first, 200) << started.second.dump();
  EXPECT_EQ(started.second["phase"], "Reading the voice list…");
  EXPECT_EQ(started.second["running"], true);
  EXPECT_EQ(started.second["scope"], "mine");
  // The zero time means not finished yet, and the rows are null, not an empty array, until there
  // are results.
  EXPECT_EQ(started.second["finished"], "0001-01-01T00:00:00Z");
  EXPECT_TRUE(started.second["rows"].is_null());
  EXPECT_EQ(again.first, 400);
  EXPECT_EQ(again.second["error"], "an import from inworld is already running");

  // The lock has to be released by now, or the job could never reach "done".
  ASSERT_TRUE(
      waitUntil([&] { return call("GET", "/api/voices/account/import?provider=inworld").second["phase"] == "done"; }));
  Json job = call("GET", "/api/voices/account/import?provider=inworld").second;
  EXPECT_EQ(job["running"], false);
  EXPECT_EQ(job["read"], 6);
  // The outcomes add up to the total: 2 imported + 1 already + 1 skipped + 1 failed = 5. The
  // library holds 3, the two new voices and the entry made above.
  EXPECT_EQ(job["total"], 5);
  EXPECT_EQ(job["imported"], 2);
  EXPECT_EQ(job["already"], 1);
  EXPECT_EQ(job["skipped"], 1);
  EXPECT_EQ(job["failed"], 1);
  EXPECT_EQ(job["done"], 5);
  EXPECT_EQ(job["library"], 3);
  ASSERT_EQ(job["rows"].size(), 5u);
  // Imported rows are moved to the front: Kate came after Diego and Old in the account, yet both
  // imported voices lead.
  EXPECT_EQ(job["rows"][0]["status"], "imported");
  EXPECT_EQ(job["rows"][1]["status"], "imported");
  // Look the other rows up by id, so the test does not depend on their order. The voice without an
  // id is found under the empty string.
  std::map<std::string, Json> rows;
  for (const auto& row : job["rows"]) rows[row["id"]] = row;
  EXPECT_EQ(rows["acct__diego"]["why"], "not an English voice (es-MX)");
  EXPECT_EQ(rows["acct__old"]["status"], "already");
  EXPECT_EQ(rows[""]["why"], "no voice id");
  EXPECT_FALSE(rows.contains("dennis")) << "a stock voice is left out of \"mine\"";

  Json store = designed();
  int imported = 0;
  for (const auto& v : store["voices"]) {
    if (v.value("kind", "") != "imported") continue;
    ++imported;
    if (v["voice_id"] == "acct__maria") {
      // The prompt is the name and the description joined by a full stop. The sex and the accent
      // are not sent by the service here; they are worked out from that text.
      EXPECT_EQ(v["prompt"], "Maria. Warm Cuban voice");
      EXPECT_EQ(v["for"], "Maria");
      EXPECT_EQ(v["male"], false);
      EXPECT_EQ(v["accent"], "cuban");
    }
  }
  EXPECT_EQ(imported, 2);
  EXPECT_FALSE(dvFullFor("inworld")) << "an import clears the custom-voice limit flag";
  auto lines = session.of("voices");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "voice import (inworld, mine): 6 voices in the account, 1 left out by the choice, 2 imported, 1 already in "
            "the library, 1 skipped, 1 failed; library now has 3 inworld voices");
}

TEST_F(AccountVoices, ImportRefusals) {
  struct Case {
    std::string body, error;
  } cases[] = {
      {R"({"provider":"inworld","scope":"everything"})", "unknown import scope \"everything\" (selected, mine or all)"},
      {R"({"provider":"piper"})", "only Inworld and ElevenLabs"},
      {R"(not json)", "only Inworld and ElevenLabs"},
  };
  // A body that is not JSON gets the same answer as an unknown provider, since no provider can be
  // read from it.
  for (const auto& c : cases) {
    auto [status, body] = call("POST", "/api/voices/account/import", c.body);
    EXPECT_EQ(status, 400) << c.body;
    EXPECT_EQ(body["error"], c.error) << c.body;
  }
  updateConfig([](Config& config) { config.Providers[0].APIKey.clear(); });
  auto [status, body] = call("POST", "/api/voices/account/import", R"({"provider":"elevenlabs"})");
  EXPECT_EQ(status, 400);
  EXPECT_EQ(body["error"], "no elevenlabs API key (API Keys page)");
  // A refused start leaves no job behind, so the status is still that of a provider that never ran
  // an import.
  auto [idle, never] = call("GET", "/api/voices/account/import?provider=elevenlabs");
  EXPECT_EQ(never["phase"], "idle");
  EXPECT_EQ(never["running"], false);
  EXPECT_TRUE(never["rows"].is_null());
}

TEST_F(AccountVoices, AFailedListEndsTheImportFailed) {
  server.addRule(Json{{"api", "inworld_voices"}, {"status", 403}, {"reply", "no access"}});
  // The start succeeds because the list is read later, inside the job; the service's refusal shows
  // up only in the status.
  ASSERT_EQ(call("POST", "/api/voices/account/import", R"({"provider":"inworld","scope":"all"})").first, 200);
  ASSERT_TRUE(waitUntil(
      [&] { return call("GET", "/api/voices/account/import?provider=inworld").second["phase"] == "failed"; }));
  Json job = call("GET", "/api/voices/account/import?provider=inworld").second;
  EXPECT_EQ(job["running"], false);
  EXPECT_TRUE(job["error"].get<std::string>().starts_with("HTTP 403: ")) << job.dump();
  // A failed job gets a finishing time too, so it can be told from one still running.
  EXPECT_NE(job["finished"], "0001-01-01T00:00:00Z");
}

TEST_F(AccountVoices, RemoveAndDeleteWithPerIdErrorsAndSpacing) {
  libraryEntry("elevenlabs", "ea", "imported");
  libraryEntry("elevenlabs", "eb", "");
  // The id ea exists for both providers, here and in the assignments below, to show that a
  // deletion touches one provider's data only.
  libraryEntry("inworld", "ea", "imported");
  {
    LibraryLock lib;
    lib->assign["elevenlabs|npc:a"] = VoiceAssign{"ea", 0.8, "A", {}};
    lib->assign["inworld|npc:a"] = VoiceAssign{"ea", 0.8, "A", {}};
    lib.save();
  }
  server.addRule(
      Json{{"api", "elevenlabs_delete"}, {"path", "missing"}, {"status", 404}, {"reply", "voice not found"}});
  server.addRule(Json{{"api", "elevenlabs_delete"}, {"body", {{"status", "ok"}}}});
  std::pair<int, Json> deleted;
  // The deletion blocks on the program's clock, so it needs its own thread while this one moves
  // the time on.
  corvane::test::WatchedThread request([&] {
    deleted = call("POST", "/api/voices/account/delete", R"({"provider":"elevenlabs","ids":["ea","missing","eb"]})");
  });
  // Each success waits 150 ms on the program's clock (on the request's thread) before the next id.
  auto spacing = [&] { return clock.dueIn(request.thread()) == 150ms; };
  ASSERT_TRUE(waitUntil(spacing));
  EXPECT_EQ(requestsOf("elevenlabs_delete").size(), 1u);
  advance(150ms);
  // The failed id does not wait, so one step of 150 ms leads through "missing" and on to the pause
  // after eb: three requests in total.
  ASSERT_TRUE(waitUntil([&] { return requestsOf("elevenlabs_delete").size() == 3 && spacing(); }));
  advance(150ms);
  request.join();
  EXPECT_EQ(deleted.first, 200);
  EXPECT_EQ(deleted.second["deleted"], 2);
  ASSERT_EQ(deleted.second["errors"].size(), 1u);
  EXPECT_TRUE(deleted.second["errors"][0].get<std::string>().starts_with("missing: HTTP 404: "))
      << deleted.second.dump();
  auto targets = requestsOf("elevenlabs_delete");
  EXPECT_EQ(targets[0].target, "/eleven/v1/voices/ea");
  Json store = designed();
  // Both deleted voices have left the library along with the assignment that used ea, while the
  // inworld entry and its assignment remain.
  ASSERT_EQ(store["voices"].size(), 1u);
  EXPECT_EQ(store["voices"][0]["provider"], "inworld");
  EXPECT_FALSE(store["assign"].contains("elevenlabs|npc:a"));
  EXPECT_TRUE(store["assign"].contains("inworld|npc:a"));

  // Ids that are not in the library are not counted, so two ids give one removal, and a lone
  // unknown id gives 0 and not an error.
  auto [status, removed] =
      call("POST", "/api/voices/library/remove", R"({"provider":"inworld","ids":["ea","nothing"]})");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(removed, Json::parse(R"({"removed":1})"));
  EXPECT_EQ(designed()["voices"].size(), 0u);
  EXPECT_EQ(call("POST", "/api/voices/library/remove", R"({"provider":"inworld","ids":["nothing"]})").second,
            Json::parse(R"({"removed":0})"));
}

TEST_F(AccountVoices, AVoiceIdStaysOneEscapedSegment) {
  server.addRule(Json{{"api", "inworld_delete"}, {"body", "{}"}});
  corvane::test::WatchedThread request([&] {
    call("POST", "/api/voices/account/delete", R"({"provider":"inworld","ids":["../../v1/models?x=1",".."]})");
  });
  // The pauses are not under test here, so the condition itself moves the clock on whenever the
  // request is waiting, until it is done.
  ASSERT_TRUE(waitUntil([&] {
    if (clock.dueIn(request.thread()) == 150ms) advance(150ms);
    return request.done();
  }));
  request.join();
  EXPECT_TRUE(requestsOf("models").empty());
  auto sent = requestsOf("inworld_delete");
  // Slashes, the question mark and the equals sign are escaped, so the id cannot add path segments
  // or a query.
  EXPECT_EQ(sent[0].target, "/inworld/voices/v1/voices/..%2F..%2Fv1%2Fmodels%3Fx%3D1");
  // An id of two dots would be a whole segment meaning "one level up", so here the dots are
  // escaped too; in the first id they are part of a longer segment and stay as they are.
  EXPECT_EQ(sent[1].target, "/inworld/voices/v1/voices/%2E%2E");
}

}  // namespace
}  // namespace corvane::voices::test
