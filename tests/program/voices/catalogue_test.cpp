// The AI voice catalogue: the merge rules of a draft, the model's list and the lines it is sent, a
// describe job that listens to every voice and asks the model in batches of twelve through the model
// test server, and the reviewed drafts written into the library through the catalogue route.
#include "program/voices/catalogue.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/speech/engine_http.h"
#include "program/speech/wav.h"
#include "program/voices/library.h"
#include "program/voices/voicenames.h"
#include "tests/program/voices/account_fixture.h"
#include "tests/support/wait.h"

namespace corvane::voices::test {
namespace {

using corvane::test::waitUntil;

// The kind is fixed because the tests look for it again, in the finished draft and in the line
// sent to the model.
AccountVoice voiceOf(const std::string& id, const std::string& name, const std::string& description = "") {
  AccountVoice v;
  v.ID = id;
  v.Name = name;
  v.Kind = "instant clone";
  v.Description = description;
  return v;
}

// Has the source "ai", as the drafts read from a model's reply do, so buildDraft meets the same
// input as in a real job.
VoiceDraft modelDraft(bool male, std::int64_t age, const std::string& accent, const std::string& style) {
  VoiceDraft d;
  d.Source = "ai";
  d.Male = male;
  d.Age = age;
  d.Accent = accent;
  d.Style = style;
  d.Description = "from the model";
  return d;
}

// The rows set the sources against each other: what the name says, what the listener heard, what
// was measured and what the model wrote. A null model or sound means that the source is absent.
// The name "Narrator" is used where the name should decide nothing.
TEST(CatalogueDrafts, MergeRules) {
  // Heard age and measured band disagree on purpose. The heard 15 is not used, nor is the 10 of
  // the model draft it is paired with, so the band "older" supplies 60.
  VoiceSound heard15;
  heard15.Sex = "female";
  heard15.AgeBand = "older";
  heard15.HeardAge = 15;
  heard15.Heard = "a tired voice";
  // The measured sex is female but the listener heard a man, so a result of male can only come
  // from the listener.
  VoiceSound heardMale;
  heardMale.Sex = "female";
  heardMale.HeardMale = true;
  heardMale.HeardAge = 44;
  heardMale.HeardAccnt = "Southern";
  heardMale.HeardStyle = "slow drawl";
  // Nothing was heard here, only measured. The sex is taken from it, but the band "adult" does not
  // replace the model's age of 33.
  VoiceSound measuredMale;
  measuredMale.Sex = "male";
  measuredMale.AgeBand = "adult";

  const VoiceDraft model10 = modelDraft(true, 10, "", "clipped and quick");
  const VoiceDraft modelNoSex = modelDraft(false, 33, "British", "soft and warm");
  // An empty style makes the whole draft unusable: its age of 50 and its Irish accent are dropped
  // with it, and the row expects 35 and no accent.
  const VoiceDraft noStyle = modelDraft(true, 50, "Irish", "");
  struct Case {
    const char* what;
    AccountVoice voice;
    const VoiceDraft* model;
    const VoiceSound* sound;
    bool male;
    std::int64_t age;
    std::string accent, style, source;
  } cases[] = {
      {"heard age 15 is ignored; the band older gives 60", voiceOf("a", "Narrator"), &model10, &heard15, false, 60, "",
       "clipped and quick", "listened+ai"},
      {"the listener's sex and age win; its accent only fills a gap", voiceOf("b", "Narrator"), &modelNoSex, &heardMale,
       true, 44, "British", "soft and warm", "listened+ai"},
      {"a model element without male is female", voiceOf("c", "Narrator"), &modelNoSex, nullptr, false, 33, "British",
       "soft and warm", "ai"},
      {"the measured sex decides when the listener did not say", voiceOf("d", "Narrator"), &modelNoSex, &measuredMale,
       true, 33, "British", "soft and warm", "listened+ai"},
      {"a model draft without style is a guess", voiceOf("e", "Qz", "A deep calm voice"), &noStyle, nullptr, true, 35,
       "", "A deep calm voice", "guess"},
      {"a guess takes all the listener heard", voiceOf("f", "Narrator", "plain"), nullptr, &heardMale, true, 44,
       "Southern", "slow drawl", "listened"},
      {"a locale code in the name beats the model's accent", voiceOf("g", "Luz_es_mx"), &modelNoSex, nullptr, false, 33,
       voiceNameHints("Luz_es_mx").Accent, "soft and warm", "ai"},
      {"the name's sex beats the listener", voiceOf("h", "Old_Woman_Narrator"), &model10, &heardMale, false, 44,
       "Southern", "clipped and quick", "listened+ai"},
  };
  for (const auto& c : cases) {
    VoiceDraft d = buildDraft(c.voice, c.model, c.sound);
    EXPECT_EQ(d.Male, c.male) << c.what;
    EXPECT_EQ(d.Age, c.age) << c.what;
    EXPECT_EQ(d.Accent, c.accent) << c.what;
    EXPECT_EQ(d.Style, c.style) << c.what;
    EXPECT_EQ(d.Source, c.source) << c.what;
    EXPECT_EQ(d.ID, c.voice.ID) << c.what;
    EXPECT_EQ(d.Kind, "instant clone") << c.what;
    // The measurements travel with the draft whenever there are some, even if the model decided
    // the text.
    EXPECT_EQ(d.Sound.has_value(), c.sound != nullptr) << c.what;
  }
  // The Luz_es_mx row takes its expected accent from voiceNameHints itself, so this makes sure
  // that a real accent was compared and not an empty one.
  ASSERT_FALSE(voiceNameHints("Luz_es_mx").Accent.empty());
  // A guess whose name holds character words puts them before its style.
  auto hints = voiceNameHints("young_eager_narrator");
  ASSERT_FALSE(hints.Words.empty());
  VoiceDraft words = buildDraft(voiceOf("w", "young_eager_narrator", "steady"), nullptr, nullptr);
  std::string expected;
  // Joins the words with commas; the description follows after a semicolon. Words x and y with the
  // description "steady" would give "x, y; steady".
  for (const auto& w : hints.Words) expected += (expected.empty() ? "" : ", ") + w;
  EXPECT_EQ(words.Style, expected + "; steady");
}

TEST(CatalogueDrafts, TheModelsList) {
  // The list has to be found inside chatter and a code fence. The second element has no style; the
  // parser still accepts it, and it is buildDraft that later turns such a draft into a guess.
  auto fenced = parseDescribeReply(
      "Here you go:\n```json\n[{\"id\": \"a\", \"male\": true, \"age\": 40, \"accent\": \" New York \", "
      "\"style\": \"fast\", \"description\": \"Loud.\"}, {\"id\": \"b\", \"age\": 30}]\n```");
  ASSERT_TRUE(fenced) << fenced.error().message;
  ASSERT_EQ(fenced->size(), 2u);
  // The blanks around the accent in the reply are trimmed.
  EXPECT_EQ((*fenced)[0].Accent, "New York");
  EXPECT_TRUE((*fenced)[0].Male);
  EXPECT_FALSE((*fenced)[1].Male);
  EXPECT_EQ((*fenced)[1].Source, "ai");
  // Both brackets are there but in the wrong order, so looking for their presence alone would not
  // be enough.
  auto none = parseDescribeReply("] no list [");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "not a JSON list: ] no list [");
  // The brackets are in order here, but what they enclose is not JSON, and that is an error too.
  EXPECT_FALSE(parseDescribeReply("[{\"id\": }]"));
}

TEST(CatalogueDrafts, TheLinesTheModelIsSent) {
  AccountVoice v = voiceOf("acct__ma", "Maven", "A warm voice");
  v.Gender = "female";
  v.Lang = "EN_US";
  VoiceSound s;
  // Printed without decimals, as 201 Hz.
  s.F0 = 201.4;
  s.Sex = "female";
  // Exactly halfway between two tenths; the formatting rounds to the even one, so the line reads
  // 2.2 and not 2.3.
  s.F0Spread = 2.25;
  s.Words = "lively, expressive";
  s.Heard = "A bright young woman.";
  s.HeardAge = 24;
  // False is not the same as unset: it puts "female" into the listener's brackets. When the
  // listener gave no sex, as in the describe job below, the brackets hold only age and accent.
  s.HeardMale = false;
  s.HeardAccnt = "Cuban";
  // The sounds are looked up by voice ID, so the key has to equal the ID of the voice.
  std::string prompt = describePrompt({v}, {{"acct__ma", s}});
  EXPECT_NE(prompt.find("Voices:\n"), std::string::npos);
  // The search text ends at the opening bracket and leaves open what the line says after it.
  EXPECT_NE(
      prompt.find("- id acct__ma | name \"Maven\" | kind instant clone | gender female | language EN_US | provider "
                  "says: A warm voice | the NAME says: female ("),
      std::string::npos)
      << prompt;
  EXPECT_NE(
      prompt.find(" | MEASURED from its audio: median pitch 201 Hz (female), pitch movement 2.2 semitones, sounds "
                  "lively, expressive | a listener HEARD: A bright young woman. (about 24, female, Cuban accent)\n"),
      std::string::npos)
      << prompt;
}

// Runs describe jobs and catalogue imports through the routes, with the model test server playing
// the voice service, the listener and the model that writes the drafts. A job goes on in the
// background after the POST has been answered, so the tests poll job() until the phase they expect
// is reached.
class Catalogue : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // Both roles get the settings of "meta", so listening and describing go to the same chat
    // endpoint. The rules must then tell the two apart by the text of the request.
    updateConfig([](Config& c) {
      c.Roles["listening"] = c.Roles["meta"];
      c.Roles["CharacterProfileGeneration"] = c.Roles["meta"];
    });
  }
  Json job() { return call("GET", "/api/voices/account/describe?provider=inworld").second; }
};

// Thirteen voices are the smallest number that needs a second batch. The first batch is answered
// and the second refused, so one job shows both the merged drafts and the fallback.
TEST_F(Catalogue, ADescribeJobListensAndAsksInBatchesOfTwelve) {
  Json voices = Json::array();
  Json listed = Json::array();
  for (int i = 1; i <= 13; ++i) {
    std::string id = fmt::format("acct__v{:02}", i);
    voices.push_back(inworld(id, fmt::format("Voice {:02}", i), "IVC"));
    if (i <= 12) listed.push_back(id);
  }
  // On the account but not picked, so it must be neither listened to nor described.
  voices.push_back(inworld("dennis", "Dennis", "SYSTEM"));
  Json ids = listed;
  ids.push_back("acct__v13");
  // Counted when the job starts and dropped once the account's voices are known: the total goes
  // from 14 to 13.
  ids.push_back("not-in-the-account");
  Json answer = Json::array();
  for (int i = 1; i <= 12; ++i)
    answer.push_back(Json{{"id", fmt::format("acct__v{:02}", i)},
                          {"male", i % 2 == 0},
                          {"age", 30 + i},
                          {"accent", "Miami Cuban"},
                          {"style", "quick, warm, street-smart talker"},
                          {"description", "A voice."}});
  server.addRule(Json{{"api", "inworld_voices"}, {"voices", voices}});
  // Answers the listening requests, which carry audio. It says nothing of the sex, so that is left
  // to the other sources.
  server.addRule(
      Json{{"api", "chat"},
           {"match", "input_audio"},
           {"reply", R"({"age": 41, "accent": "Southern", "style": "slow drawl", "description": "Heard."})"}});
  // Spent after one use, so the first batch gets the list and later ones fall through to the rule
  // below. The order of the two rules matters.
  server.addRule(Json{{"api", "chat"}, {"match", "Voices:"}, {"times", 1}, {"reply", "Sure:\n" + answer.dump()}});
  // A reply without a list, which fails the batch but must not fail the job.
  server.addRule(Json{{"api", "chat"}, {"match", "Voices:"}, {"reply", "I'd rather not."}});

  auto [status, started] =
      call("POST", "/api/voices/account/describe", Json{{"provider", "inworld"}, {"ids", ids}}.dump());
  ASSERT_EQ(status, 200) << started.dump();
  EXPECT_EQ(started["total"], 14);
  ASSERT_TRUE(waitUntil([&] { return job()["phase"] == "ready"; }, std::chrono::seconds(60))) << job().dump();
  Json done = job();
  EXPECT_EQ(done["total"], 13);
  EXPECT_EQ(done["done"], 13);
  ASSERT_EQ(done["drafts"].size(), 13u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(done["drafts"][i]["source"], "listened+ai") << i;
    // The model said 31 to 42, rising with the voice; the listener's 41 replaces them.
    EXPECT_EQ(done["drafts"][i]["age"], 41) << i;
    // The listener heard "Southern", but a heard accent only fills a gap and the model gave one.
    EXPECT_EQ(done["drafts"][i]["accent"], "Miami Cuban") << i;
    EXPECT_EQ(done["drafts"][i]["style"], "quick, warm, street-smart talker") << i;
    EXPECT_TRUE(done["drafts"][i]["sound"].contains("f0")) << i;
  }
  EXPECT_EQ(done["drafts"][12]["source"], "listened") << "a batch the model failed is guessed";
  EXPECT_EQ(done["drafts"][12]["style"], "slow drawl");
  EXPECT_EQ(done["drafts"][12]["id"], "acct__v13");

  // One spoken sample for each voice that is on the account; the unknown id costs no request.
  EXPECT_EQ(requestsOf("inworld_speech").size(), 13u);
  int listened = 0;
  std::vector<int> batchLines;
  for (const auto& r : requestsOf("chat")) {
    const Json content = r.json()["messages"][0]["content"];
    // A listening request has a list of parts as its content, with the audio in the second; a
    // describe request has plain text.
    if (content.is_array()) {
      ++listened;
      auto wav = speech::parseWAV(*speech::base64Decode(content[1]["input_audio"]["data"].get<std::string>()));
      ASSERT_TRUE(wav);
      // The clip sent to the listener is held to eight seconds.
      EXPECT_LE(wav->duration(), 8.0);
      continue;
    }
    const std::string text = content.get<std::string>();
    if (text.find("Voices:\n") == std::string::npos) continue;
    int lines = 0;
    // Counts the voices in a batch. The newline that ends the "Voices:" heading also starts the
    // first match, so the first voice is counted too.
    for (std::size_t at = text.find("\n- id "); at != std::string::npos; at = text.find("\n- id ", at + 1)) ++lines;
    batchLines.push_back(lines);
    EXPECT_NE(text.find("| MEASURED from its audio: median pitch "), std::string::npos);
    EXPECT_NE(text.find("| a listener HEARD: Heard. (about 41, Southern accent)"), std::string::npos);
    EXPECT_GE(r.json().value("max_tokens", 0), 0);
  }
  EXPECT_EQ(listened, 13);
  // There is no third entry, so the refused batch was not asked again.
  EXPECT_EQ(batchLines, (std::vector<int>{12, 1}));
}

// Three ways to get no drafts: a choice that is refused, a choice that matches nothing, and an
// account that cannot be read.
TEST_F(Catalogue, RefusalsAndAnEmptyChoice) {
  auto [status, body] = call("POST", "/api/voices/account/describe", R"({"provider":"inworld","ids":[]})");
  EXPECT_EQ(status, 400);
  EXPECT_EQ(body["error"], "pick at least one voice");
  // The refusal comes before a job is made, so the phase is still the one from before any run.
  EXPECT_EQ(job()["phase"], "idle");
  // An id that is not on the account does not fail the job. It ends ready with a total of 0, and
  // drafts is null and not an empty list.
  auto [ok, started] =
      call("POST", "/api/voices/account/describe", R"({"provider":"inworld","ids":["nobody"],"listen":false})");
  ASSERT_EQ(ok, 200);
  ASSERT_TRUE(waitUntil([&] { return job()["phase"] == "ready"; }));
  EXPECT_EQ(job()["total"], 0);
  EXPECT_TRUE(job()["drafts"].is_null());
  EXPECT_TRUE(requestsOf("inworld_speech").empty());

  server.addRule(Json{{"api", "inworld_voices"}, {"status", 500}});
  // Still answered with 200, because the account is read by the job and not by the request; the
  // error shows only in the job's status.
  ASSERT_EQ(call("POST", "/api/voices/account/describe", R"({"provider":"inworld","ids":["x"]})").first, 200);
  ASSERT_TRUE(waitUntil([&] { return job()["phase"] == "failed"; }));
  EXPECT_TRUE(job()["error"].get<std::string>().starts_with("HTTP 500: "));
}

// Four drafts meet a library of two voices: two update what is there, one is new, and the one with
// an empty id is passed over without an error or a count.
TEST_F(Catalogue, ReviewedDraftsGoIntoTheLibrary) {
  {
    LibraryLock lib;
    DesignedVoice designed;
    designed.Provider = "inworld";
    designed.VoiceID = "acct__mine";
    // A fixed time, so the test can tell that the update kept it and did not stamp the entry anew.
    designed.Made = Time(SystemTime(std::chrono::seconds(1'700'000'000)));
    designed.Preview = "voices/library/mine.wav";
    designed.Samples = {"voices/library/mine.wav"};
    designed.Male = true;
    lib->voices.push_back(designed);
    // A copy that differs only in id and kind, which shows that an update leaves either kind as it
    // was.
    DesignedVoice imported = designed;
    imported.VoiceID = "acct__imp";
    imported.Kind = "imported";
    lib->voices.push_back(imported);
    // Set so that the check of dvFullFor further down can show that the import cleared it.
    lib->limitHit["inworld"] = true;
    lib.save();
  }
  // The first two say female where the library says male, so a changed sex proves that the
  // reviewed value was written.
  Json drafts = Json::array({
      Json{{"id", "acct__mine"},
           {"name", "Mine"},
           {"male", false},
           {"age", 52},
           {"accent", "Southern"},
           {"style", " slow drawl "},
           {"description", "Tired."},
           {"source", "listened"}},
      Json{{"id", "acct__imp"}, {"name", "Imp"}, {"male", false}, {"age", 30}, {"style", "bright"}},
      Json{{"id", "acct__new"},
           {"name", "New"},
           {"male", true},
           {"age", 25},
           {"accent", "Cuban"},
           {"style", "fast talker"},
           {"description", "Quick."},
           {"preview_url", "https://example.test/n.mp3"}},
      Json{{"id", ""}, {"name", "Nothing"}},
  });
  auto [status, counts] =
      curl("POST", "/api/voices/account/catalog", Json{{"provider", "inworld"}, {"voices", drafts}}.dump());
  ASSERT_EQ(status, "200") << counts.dump();
  EXPECT_EQ(counts, Json::parse(R"({"added":1,"updated":2})"));
  Json store = Json::parse(*platform::readWholeFile(designedFile()));
  ASSERT_EQ(store["voices"].size(), 3u);
  const Json& mine = store["voices"][0];
  EXPECT_EQ(mine["voice_id"], "acct__mine");
  // The designed voice's kind is empty, and an empty kind is left out of the file.
  EXPECT_FALSE(mine.contains("kind")) << "a designed voice keeps its kind";
  EXPECT_EQ(mine["preview"], "voices/library/mine.wav");
  EXPECT_EQ(mine["made"], formatTime(Time(SystemTime(std::chrono::seconds(1'700'000'000)))));
  EXPECT_EQ(mine["male"], false);
  EXPECT_EQ(mine["age"], 52);
  // Sent as " slow drawl " and stored without the blanks.
  EXPECT_EQ(mine["style"], "slow drawl");
  // Built from the name and the description: "Mine", a full stop, then "Tired."
  EXPECT_EQ(mine["prompt"], "Mine. Tired.");
  EXPECT_EQ(store["voices"][1]["kind"], "imported");
  EXPECT_EQ(store["voices"][2]["voice_id"], "acct__new");
  // A voice that enters the library this way is marked as imported and goes after the existing
  // ones.
  EXPECT_EQ(store["voices"][2]["kind"], "imported");
  EXPECT_EQ(store["voices"][2]["preview_url"], "https://example.test/n.mp3");
  EXPECT_FALSE(dvFullFor("inworld"));

  // An empty list is a valid request with nothing to do, unlike the describe route, which refuses
  // an empty choice.
  EXPECT_EQ(call("POST", "/api/voices/account/catalog", R"({"provider":"inworld","voices":[]})").second,
            Json::parse(R"({"added":0,"updated":0})"));
  // No provider, no JSON at all and a voices field of the wrong type share one message.
  for (const char* bad : {R"({"voices":[]})", "not json", R"({"provider":"inworld","voices":7})"}) {
    auto [refused, error] = call("POST", "/api/voices/account/catalog", bad);
    EXPECT_EQ(refused, 400) << bad;
    EXPECT_EQ(error["error"], "need provider and voices") << bad;
  }
}

}  // namespace
}  // namespace corvane::voices::test
