// The dashboard's watch routes: the state map before and after a snapshot, the nearby people, the call
// list and lookups, the event ring, the script labels, and the sources filled by later areas.
#include "program/web/dashboard_state_routes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "common/joaat.h"
#include "program/ai/calllog.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/dialogue/dialogue_log.h"
#include "program/events/bus.h"
#include "program/npcs/npcstore.h"
#include "program/speech/gains.h"
#include "program/speech/system_voice.h"
#include "program/voices/install.h"
#include "tests/program/web/dashboard_fixture.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"

namespace corvane::web {
namespace {

using corvane::test::SnapPerson;
using corvane::test::SnapPlayer;
using corvane::test::SnapshotLine;
using test::Answer;

using corvane::test::testClock;

// Runs the dashboard fixture on the test clock, so ages and "ago" texts come out as exact values
// instead of depending on how long the test takes.
class DashboardState : public test::DashboardTest {
 protected:
  void SetUp() override {
    // Installed before the base set-up, so that whatever it reads through the program's clock is
    // already test time.
    setClock(&testClock());
    DashboardTest::SetUp();
  }
  void TearDown() override {
    DashboardTest::TearDown();
    // Put back last, in the reverse order of SetUp, so that the base fixture is still taken down
    // under the test clock.
    setClock(nullptr);
  }
  // Player at the origin (Jason, hardened, in love); A 3 m north and 4 m east, B 1 m east, a dead man and
  // a dog.
  void snapTown() {
    // The distances from the player are 5 m (3-4-5 triangle), 1 m, 2 m and 0.5 m, in the order
    // added, so a list sorted by distance differs from the order of the snapshot. The two story
    // values, 5 and 2, come back as "Hardened" and "Crazy in Love".
    snap(SnapshotLine()
             .player(SnapPlayer().id("P1").at(0, 0, 0).set("stj", 5).set("srel", 2))
             .person(SnapPerson("AAAA0000000000000000000000000001").at(4, 3, 0).human().set("voice", 3735928559))
             .person(SnapPerson("AAAA0000000000000000000000000002").at(1, 0, 0).human())
             .person(SnapPerson("AAAA0000000000000000000000000003").at(2, 0, 0).human().dead())
             .person(SnapPerson("AAAA0000000000000000000000000004").at(0.5, 0, 0).human(false)));
  }
};

TEST_F(DashboardState, BeforeTheFirstSnapshotTheWorldIsAbsent) {
  // Emptied so that the answer shows null for the items, not an empty list.
  updateConfig([](Config& c) { c.PlayerItems.clear(); });
  Answer a = call("GET", "/api/state");
  ASSERT_EQ(a.status, 200);
  // Asked with contains because operator[] on a non-const Json object would insert the missing key
  // as null.
  EXPECT_FALSE(a.json.contains("world"));
  EXPECT_FALSE(a.json.contains("context"));
  EXPECT_TRUE(a.json["story"].is_null());
  EXPECT_EQ(a.json["nearby"], 0);
  EXPECT_EQ(a.json["port"], 8080);
  EXPECT_EQ(a.json["game_state"], "not running");
  EXPECT_EQ(a.json["dialogue_provider"], "openai service");
  EXPECT_EQ(a.json["dialogue_model"], "gpt-default");
  EXPECT_EQ(a.json["needs_key"], false);
  EXPECT_TRUE(a.json["player_items"].is_null());
}

// The world block every prompt gets names the snapshot's weather in the senses' words and says whether it
// rains; the state carries the speech level curve.
TEST_F(DashboardState, TheWorldBlockTellsTheWeatherAndTheStateTheSpeechCurve) {
  // The rain figure counts as well as the weather's name: a drizzle with only 0.01 rain is told as
  // cloudy and dry, while 0.8 is told as raining now.
  struct Case {
    const char* weather;
    double rain;
    const char* name;
    bool dry;  // the block says it is not raining
  } cases[] = {
      {"am_heavyrain", 0.8, "Heavy Rain, raining now", false},
      {"am_drizzle", 0.01, "Cloudy, dry right now (nothing falling)", true},
      {"am_sunny", 0.0, "Sunny", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weather);
    // The snapshot carries the weather as the hash of its name. Previous and next get the same
    // hash, so the mix between them cannot change the result.
    std::uint32_t hash = joaat(c.weather);
    snap(corvane::test::SnapshotLine()
             .player(corvane::test::SnapPlayer().at(0, 0, 0))
             .set("weather", {{"prev", hash}, {"next", hash}, {"mix", 0}, {"rain", c.rain}})
             .people());
    Answer a = call("GET", "/api/state");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.json["world"]["weather"], c.name);
    // Copied out as a std::string so that find searches the text; Json's own find looks up keys.
    std::string context = a.json["context"];
    EXPECT_NE(context.find(fmt::format("Weather: {}; ", c.name)), std::string::npos) << context;
    // Compares two truth values, so the phrase has to be there in the dry cases and has to be
    // missing in the heavy rain.
    EXPECT_EQ(context.find("it is NOT raining") != std::string::npos, c.dry) << context;
    EXPECT_EQ(a.json["speech_curve"], speech::speechCurveText());
    EXPECT_TRUE(a.json["speech_curve"].get<std::string>().starts_with("-23 dBFS at 1 m")) << a.json["speech_curve"];
  }
}

TEST_F(DashboardState, SpeechEngineLabels) {
  // An engine without a label of its own here, "qwen3tts", reads the same as no engine at all:
  // speech off, subtitles only.
  const std::pair<const char*, const char*> cases[] = {{"qwen3tts", "Off (subtitles only)"},
                                                       {"", "Off (subtitles only)"},
                                                       {"piper", "Piper (free, local)"},
                                                       {"pockettts", "Pocket-TTS (free, local, CPU)"},
                                                       {"elevenlabs", "ElevenLabs (voice cloning)"}};
  for (const auto& [engine, label] : cases) {
    // The config changes between requests with no restart, so the route has to read the engine
    // anew for each answer.
    updateConfig([&](Config& c) { c.TTSEngine = engine; });
    EXPECT_EQ(call("GET", "/api/state").json["tts"], label) << engine;
  }
}

TEST_F(DashboardState, NearbyPeopleGetRecordsAndComeNearestFirst) {
  snapTown();
  // Moves only the test clock, which is why the world's age below is exactly 1500 ms.
  testClock().advance(std::chrono::milliseconds(1500));
  Answer a = call("GET", "/api/state");
  EXPECT_EQ(a.json["nearby"], 3) << "the dead count, the dog does not";
  EXPECT_EQ(a.json["story"],
            (Json{{"jason", "Hardened"}, {"lucia", ""}, {"broken", false}, {"relationship", "Crazy in Love"}}));
  ASSERT_TRUE(a.json.contains("world"));
  EXPECT_EQ(a.json["world"]["age_ms"], 1500);
  EXPECT_TRUE(a.json.contains("context"));

  // Taken straight from the view function, whose rows carry the snapshot's keys plus the distance,
  // name and key added to them.
  Json rows = nearbyView();
  ASSERT_EQ(rows.size(), 3u);
  // Order by distance: 1 m, the dead man at 2 m, then 5 m. The dog at 0.5 m would come first if it
  // were counted.
  EXPECT_EQ(rows[0]["id"], "AAAA0000000000000000000000000002");
  EXPECT_EQ(rows[2]["id"], "AAAA0000000000000000000000000001");
  EXPECT_DOUBLE_EQ(rows[2]["dist"].get<double>(), 5.0);
  EXPECT_EQ(rows[2]["x"], 4) << "the snapshot's keys are kept";
  EXPECT_FALSE(rows[2]["name"].get<std::string>().empty());
  EXPECT_FALSE(rows[2]["key"].get<std::string>().empty());
  // The test never makes this record by hand; it has to exist once the nearby rows have been
  // built.
  EXPECT_NE(npcs::getNPC("AAAA0000000000000000000000000001"), nullptr);
}

TEST_F(DashboardState, CallListPagesFromTheNewestCall) {
  // Kept in the order of recording, so ids[11] is the newest call and ids[0] the oldest.
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 12; ++i) {
    ai::AICall call;
    call.Time = timeNow();
    call.Kind = "chat";
    call.Response = std::string(200, 'x');
    call.PromptTok = 10;
    // A different count for each call, so that the checks below can tell which call they were
    // given.
    call.OutTok = i;
    ids.push_back(ai::recordCall(call));
  }
  // The offset counts from the newest call: offset 10 skips ids[11] to ids[2] and leaves two rows,
  // though the limit allows five. A negative or unreadable offset counts as 0, a limit of 0 or
  // 5000 still gives all twelve, and an offset at the end gives an empty list, not an error.
  struct Case {
    std::string query;
    std::vector<std::int64_t> expected;
  } cases[] = {
      {"?offset=10&limit=5", {ids[1], ids[0]}},
      {"?offset=-3&limit=2", {ids[11], ids[10]}},
      {"?limit=0", {ids.rbegin(), ids.rend()}},
      {"?limit=5000&offset=x", {ids.rbegin(), ids.rend()}},
      {"?offset=12", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Answer a = call("GET", "/api/calls" + c.query);
    // The total is that of all recorded calls, whatever the page, so a pager can work out its
    // pages even from an empty one.
    EXPECT_EQ(a.header("X-Total-Count"), "12");
    std::vector<std::int64_t> got;
    for (const auto& row : a.json) got.push_back(row["id"]);
    EXPECT_EQ(got, c.expected);
  }
  Json row = call("GET", "/api/calls?limit=1").json[0];
  // The newest call has 10 prompt tokens and 11 output tokens, 21 together.
  EXPECT_EQ(row["tokens"], 21);
  // The response of 200 letters is cut to 139 and an ellipsis, so a preview is 140 characters
  // long.
  EXPECT_EQ(row["preview"], std::string(139, 'x') + "\u2026");
  EXPECT_TRUE(row.contains("who") && row.contains("error"));

  Answer one = call("GET", "/api/calls/" + std::to_string(ids[3]));
  EXPECT_EQ(one.json["id"], ids[3]);
  EXPECT_EQ(one.json["completion_tokens"], 3);
  // Not a number, a number no call has, and a number with a letter after it: the last must not be
  // read as call 3.
  for (std::string bad : {"abc", "999999", "3x"}) {
    Answer missing = call("GET", "/api/calls/" + bad);
    EXPECT_EQ(missing.status, 404) << bad;
    EXPECT_EQ(missing.json["error"], "not found");
  }
  // Unreadable or zero parameters of the summary do not fail the request.
  EXPECT_EQ(call("GET", "/api/calls/summary?window=x&last=0").status, 200);
}

TEST_F(DashboardState, EventsSayHowLongAgoAndWhetherTheyStillHold) {
  // Lives one second less than the 30 the clock moves on, so it has run out by the time the list
  // is asked for.
  events::emitEvent({.Type = "shout", .Text = "old", .TTL = std::chrono::seconds(29), .ShortLived = true});
  testClock().advance(std::chrono::seconds(30));
  events::emitEvent({.Type = "shout", .Text = "new", .TTL = std::chrono::minutes(5), .ShortLived = true});
  Answer a = call("GET", "/api/events");
  // An event that has run out stays in the list; only its "active" flag turns false.
  ASSERT_EQ(a.json.size(), 2u) << a.body;
  EXPECT_EQ(a.json[0]["text"], "new");
  EXPECT_EQ(a.json[0]["ago"], "just now");
  EXPECT_EQ(a.json[0]["active"], true);
  // Thirty seconds are already told as a minute.
  EXPECT_EQ(a.json[1]["ago"], "a minute ago");
  EXPECT_EQ(a.json[1]["active"], false);
}

TEST_F(DashboardState, ScriptLabelsAreKeyedByTheUpperCaseHash) {
  updateConfig([](Config& c) { c.ScriptLabels["ABC1"] = "old"; });
  // The cases run in order on one config, each starting from the labels the last one left. The
  // first adds DEF2 with its label trimmed; the second has a blank label, which removes ABC1; the
  // two refused ones must leave the map as it was.
  struct Case {
    std::string body;
    int status;
    StringMap labels;
  } cases[] = {
      {R"({"hash":"def2","label":"  heist intro "})", 200, {{"ABC1", "old"}, {"DEF2", "heist intro"}}},
      {R"({"hash":"abc1","label":"   "})", 200, {{"DEF2", "heist intro"}}},
      {R"({"hash":"","label":"x"})", 400, {{"DEF2", "heist intro"}}},
      {R"({"hash":)", 400, {{"DEF2", "heist intro"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Answer a = call("POST", "/api/scripts/label", c.body);
    EXPECT_EQ(a.status, c.status);
    if (c.status == 400) {
      EXPECT_EQ(a.json["error"], "bad request");
    }
    EXPECT_EQ(C()->ScriptLabels, c.labels);
  }
}

TEST_F(DashboardState, SourcesOfLaterAreasAnswerEmptyUntilFilled) {
  // Compared as raw text, so that an empty list is told apart from null or an empty object.
  EXPECT_EQ(call("GET", "/api/meetups").body, "[]\n");
  EXPECT_EQ(call("GET", "/api/nativeui").body, "[]\n");
}

TEST_F(DashboardState, LogAndFeedAreOldestFirst) {
  logLine("dashboard test line one");
  logLine("dashboard test line two");
  publish("system", "", "feed line");
  Json log = call("GET", "/api/log").json;
  // Set-up may have logged lines of its own, so the test's two lines are looked for from the end.
  // They are the last two only because publish writes to the feed and not to the log.
  ASSERT_GE(log.size(), 2u);
  EXPECT_LE(log.size(), 300u);
  EXPECT_NE(log[log.size() - 2].get<std::string>().find("line one"), std::string::npos);
  EXPECT_NE(log.back().get<std::string>().find("line two"), std::string::npos);
  EXPECT_EQ(call("GET", "/api/feed").json.back()["text"], "feed line");
}

TEST_F(DashboardState, TheDialogueLogComesFromTheDialogueEngineNewestFirst) {
  EXPECT_EQ(call("GET", "/api/dialogue").body, "[]\n");
  // The first argument comes back as speaker_id and the last as source.
  dialogue::addDialogue("AAAA0000000000000000000000000001", "player", "Nice day for it.", "ai");
  dialogue::addDialogue("player", "AAAA0000000000000000000000000001", "It is.", "text");
  Json log = call("GET", "/api/dialogue").json;
  ASSERT_EQ(log.size(), 2u) << log.dump();
  EXPECT_EQ(log[0]["text"], "It is.");
  EXPECT_EQ(log[0]["speaker_id"], "player");
  EXPECT_EQ(log[0]["source"], "text");
  EXPECT_EQ(log[1]["text"], "Nice day for it.");
  EXPECT_EQ(log[1]["speaker_id"], "AAAA0000000000000000000000000001");
  EXPECT_EQ(log[1]["source"], "ai");
  // Ids grow with each line added, so in this newest-first list the later row has the smaller id.
  EXPECT_LT(log[1]["id"].get<std::int64_t>(), log[0]["id"].get<std::int64_t>());
}

// The nearby people's voices come from the system voice's list, which the state reads while the system
// voice speaks a long line: the state answers at once, not when the line is over.
TEST_F(DashboardState, TheStateAnswersWhileTheSystemVoiceSpeaksALongLine) {
  // A helper that, once asked for a line, marks that it is speaking and answers only when released.
  auto speaking = folder_ / "speaking";
  auto release = folder_ / "release";
  auto helper = folder_ / "slow-helper";
  // The stream is a temporary, closed at the end of this statement, so the script is fully written
  // before it is run. It lists its voices first, then for each line creates the "speaking" file
  // and polls every 0.05 s for the "release" file.
  std::ofstream(helper) << fmt::format(
      "#!/bin/sh\necho 'VOICES:Slow|Male;Slower|Female'\n"
      "while read -r line; do : > '{}'; while [ ! -e '{}' ]; do sleep 0.05; done; echo 'ERR released'; done\n",
      speaking.string(), release.string());
  // The script is started as a program, so it needs the execute permission.
  std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
  struct Helper {
    Helper(const std::filesystem::path& helper, const std::filesystem::path& runtime) {
      ::setenv("CORVANE_VOICE_HELPER", helper.c_str(), 1);
      ::setenv("CORVANE_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // The voice is stopped before the variables are unset, while they still name this test's
    // helper and folder.
    ~Helper() {
      speech::sapiStop();
      ::unsetenv("CORVANE_VOICE_HELPER");
      ::unsetenv("CORVANE_RUNTIME_DIR");
    }
  } env(helper, folder_ / "rt");
  // Far longer than the 60 s wait below, so the voice's own time limit cannot end the line and let
  // a blocked state through.
  speech::sapiLimits().line = std::chrono::minutes(10);
  ASSERT_EQ(C()->TTSEngine, "windows");
  // A person's voice is the voices' pick, from the engine's pool when nothing else is theirs.
  voices::install(*program_);
  snapTown();

  std::atomic<bool> answered{false};
  Answer a;
  double worst = 0;
  // Declared after answered, a and worst, so on an early return the threads are joined before the
  // variables they write to are destroyed.
  std::jthread line, dashboard;
  // Released however the test ends, before the tasks are joined.
  struct Release {
    std::filesystem::path file;
    ~Release() { std::ofstream(file) << ""; }
  };
  {
    // Lives only in this inner block: its destructor writes the file at the closing brace, ahead
    // of the two joins below, which would otherwise wait on a helper that never answers.
    Release released{release};
    line = std::jthread([] { (void)speech::sapiSpeak("A very long line that takes the voice a long time.", ""); });
    // Without this wait the requests could run before the helper has begun to speak, and the test
    // would prove nothing.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return std::filesystem::exists(speaking); }));
    dashboard = std::jthread([&] {
      for (int i = 0; i < 20; ++i) {
        auto start = std::chrono::steady_clock::now();
        Answer got = call("GET", "/api/state");
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Keeps the first answer for the checks after the join; the others serve only the timing.
        if (i == 0) a = std::move(got);
      }
      answered = true;
    });
    // Generous: the line is released only after this wait, so a state that waits for the voice never
    // answers within it.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return answered.load(); }, std::chrono::seconds(60)))
        << "the state waited for the line being spoken";
    // The people's voices are the helper's, read while it speaks.
    Json rows = nearbyView();
    ASSERT_EQ(rows.size(), 3u);
    // The prefix covers both of the helper's voices, "Slow" and "Slower", since either may be
    // picked.
    EXPECT_TRUE(rows[0]["voice"].get<std::string>().starts_with("Slow")) << rows[0]["voice"];
  }
  // Neither a nor worst is atomic, so they are read only after this join.
  dashboard.join();
  line.join();
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.json["nearby"], 3);
  std::printf("state route while a line is spoken: worst of 20 answers %.1f ms\n", worst * 1000);
}

}  // namespace
}  // namespace corvane::web
