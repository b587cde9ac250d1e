// The emote fixes on the installed program: the file as it is written and read back, the undoing of idle
// relabels at load, the dashboard's change, the scenario counts from snapshots and the vision check
// through the model test server with the screenshot the test provides.
#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/capture.h"
#include "platform/files.h"
#include "program/actions/gestures/emotefix.h"
#include "program/actions/gestures/emotes.h"
#include "program/base/log.h"
#include "program/link/game_state.h"
#include "tests/program/actions/actions_fixture.h"
#include "tests/program/config/test_models.h"
#include "tests/support/build_paths.h"
#include "tools/model-server/model_server.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

// Corrections to emote labels come in by four roads here: a direct change, the file at load, the
// dashboard and the vision check. They are then read back from the store, the file, the label
// lookup and the search. Sightings are a separate input: snapshots feed counts that decide which
// scenarios pass as phone ones. The second fixture adds a model server and runs each check on its
// own thread, since the check sleeps on the clock that the test moves. For those tests a person
// must be in view and the reply must be set before the check begins.
class EmoteFixes : public test::ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    snapshot({});  // the counts come from pairs of snapshots
  }
  std::filesystem::path file() const { return folder.path() / "emote_fixes.json"; }
  // Each pass sends one snapshot with a later game time, so times is the number of sightings
  // added. A story value other than zero marks the person as a story character.
  void seePlaying(std::uint32_t hash, int times, bool phone, std::int64_t story = 0) {
    for (int i = 0; i < times; ++i)
      handleGameLine(corvane::test::SnapshotLine()
                         .gameTimer(++gameTimer)
                         .focused()
                         .player(corvane::test::SnapPlayer().at(0, 0, 0))
                         .person(corvane::test::SnapPerson(test::entity(90))
                                     .at(1, 0, 0)
                                     .human()
                                     .hp(200)
                                     .set("scnt", hash)
                                     .set("ph", phone)
                                     .set("pc", story))
                         .line());
  }
};

// The two keys are set in the opposite order to the one expected in the file, which shows that the
// order comes from sorting. Fields without a value are left out, but the check time is written
// even when it is zero.
TEST_F(EmoteFixes, TheFileHoldsSortedKeysTwoSpacesAndTheZeroTime) {
  setEmoteFix("0xA98783F1", [](EmoteFix& f) {
    f.Name = "Stand Texting";
    f.By = "you";
  });
  setEmoteFix("0x03F4C5C7", [](EmoteFix& f) {
    f.Wrong = true;
    f.By = "you";
  });
  auto text = platform::readWholeFile(file());
  ASSERT_TRUE(text);
  EXPECT_EQ(
      *text,
      "{\n  \"0x03F4C5C7\": {\n    \"wrong\": true,\n    \"checked\": \"0001-01-01T00:00:00Z\",\n    \"by\": \"you\"\n  },\n"
      "  \"0xA98783F1\": {\n    \"name\": \"Stand Texting\",\n    \"checked\": \"0001-01-01T00:00:00Z\",\n    \"by\": "
      "\"you\"\n  }\n}\n");
  // The file is replaced through a temporary one, and none may stay behind after the write.
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
  // A fix left empty goes, from the store and from the file.
  setEmoteFix("0xA98783F1", [](EmoteFix& f) { f.Name.clear(); });
  // The entry still says who made it, but an author without a name, a wrong mark or a seen text
  // does not keep a fix alive.
  EXPECT_EQ(emoteFixes().size(), 1u);
  EXPECT_EQ(platform::readWholeFile(file())->find("0xA98783F1"), std::string::npos);
}

// A relabel is undone when the vision check made it and either its name or what was seen says the
// person merely stood idle. Entries 1 and 2 fall to this. Entry 3 is a user's, entry 4 has no name
// to undo, and entry 5 saw real movement, so those three stay.
TEST_F(EmoteFixes, LoadingUndoesTheVisionChecksIdleRelabelsOnly) {
  ASSERT_TRUE(platform::writeFileAtomic(file(), R"({
    "0x00000001": {"name": "Idle Stand", "checked": "2026-01-02T03:04:05.5Z", "by": "vision"},
    "0x00000002": {"name": "Puffing", "seen": "standing still", "checked": "0001-01-01T00:00:00Z", "by": "vision"},
    "0x00000003": {"name": "Idle Stand", "checked": "0001-01-01T00:00:00Z", "by": "you"},
    "0x00000004": {"seen": "standing still", "checked": "0001-01-01T00:00:00Z", "by": "vision"},
    "0x00000005": {"name": "Dancing", "seen": "dancing", "checked": "0001-01-01T00:00:00Z", "by": "vision"}
  })"));
  loadEmoteFixes();
  auto fixes = emoteFixes();
  std::vector<std::string> keys;
  for (const auto& [key, fix] : fixes) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"0x00000003", "0x00000004", "0x00000005"}));
  auto log = recentLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.find("emotes: 2 relabel(s) by the vision check undone (they only saw the emote not starting)") !=
           std::string::npos;
  }));
  // The undoing is saved at load, so the same relabels are not found again the next time.
  EXPECT_EQ(platform::readWholeFile(file())->find("0x00000001"), std::string::npos);
  // A file that does not decode leaves the store as it was.
  ASSERT_TRUE(platform::writeFileAtomic(file(), "{not json"));
  loadEmoteFixes();
  EXPECT_EQ(emoteFixes().size(), 3u);
}

// The fixes are read again when the save chain is switched: a change made to the file meanwhile (by
// hand, or by another copy of the program folder's tools) is what the search uses from then on.
TEST_F(EmoteFixes, ASwitchOfSaveChainReadsTheFileAgain) {
  // This shows the catalogue's own label is in force before the file is written, so the new name
  // further down can only come from reading the file again.
  ASSERT_EQ(emoteLabel(0x53C5566F, "Stand Smoke (Female, Male)").first, "Stand Smoke (Female, Male)");
  // Writing the file directly goes past the store, which knows nothing of the change until the
  // switch.
  ASSERT_TRUE(platform::writeFileAtomic(file(), R"json({
    "0x53C5566F": {"name": "Stand Puffing (Female, Male)", "checked": "0001-01-01T00:00:00Z", "by": "you"}
  })json"));
  ASSERT_TRUE(switchChain("second"));
  // The query still finds the emote although its corrected name no longer holds the word "smoke".
  auto hits = searchEmotes("smoke", true, 3);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].Hash, "0x53C5566F");
  EXPECT_EQ(hits[0].Name, "Stand Puffing (Female, Male)");
}

TEST_F(EmoteFixes, TheDashboardChangeNeedsAHashAndClearRemovesTheFix) {
  // The bodies without a usable hash include an array, which is answered with the same message as
  // a missing hash.
  struct Case {
    Json body;
    bool ok;
  } cases[] = {
      {Json::object(), false},
      {Json{{"hash", ""}}, false},
      {Json{{"name", "x"}}, false},
      {Json::array(), false},
      {Json{{"hash", "0x53C5566F"}, {"name", "  Stand Puffing  "}, {"wrong", false}}, true},
  };
  for (const Case& c : cases) {
    auto result = postEmoteFix(c.body);
    EXPECT_EQ(result.has_value(), c.ok) << c.body.dump();
    if (!c.ok) {
      EXPECT_EQ(result.error().message, "hash is required");
    }
  }
  auto fixes = emoteFixes();
  ASSERT_TRUE(fixes.contains("0x53C5566F"));
  // Spaces around the name are cut before it is stored, and a change from the dashboard is signed
  // "you". That signature is what later protects it from the vision check.
  EXPECT_EQ(fixes["0x53C5566F"].Name, "Stand Puffing");
  EXPECT_EQ(fixes["0x53C5566F"].By, "you");
  EXPECT_EQ(emoteLabel(0x53C5566F, "Stand Smoke (Female, Male)").first, "Stand Puffing");
  // Clearing removes the whole entry, so the label lookup falls back to the catalogue's text.
  ASSERT_TRUE(postEmoteFix(Json{{"hash", "0x53C5566F"}, {"clear", true}}));
  EXPECT_TRUE(emoteFixes().empty());
  EXPECT_EQ(emoteLabel(0x53C5566F, "Stand Smoke (Female, Male)").first, "Stand Smoke (Female, Male)");
}

TEST_F(EmoteFixes, CountsMakeAPhoneScenarioAndTheBestStandingOne) {
  const std::uint32_t sitPhone = 0x5A0C0004, texting = 0x5A0C0003, cellphone = 0xA98783F1;
  // Each row holds the hash, the group and the label, parted by tabs. The three labels give a
  // standing scenario, a rival for it, and a seated one.
  useEmoteCatalogue(parseEmoteCatalogue("0xA98783F1\tPhone & Camera\tStand Cellphone (stand_cellphone)\n"
                                        "0x5A0C0003\tPhone & Camera\tStand Texting (Female)\n"
                                        "0x5A0C0004\tPhone & Camera\tSit Bench Cellphone (Female, Male) #1\n"));
  // Before anything has been seen there is still an answer: the standing cellphone row.
  EXPECT_EQ(bestPhoneScenario(), cellphone);
  // Nine sightings with a phone are more than any other row gets here, yet a seated scenario does
  // not become the best one, because the best has to be played standing.
  seePlaying(sitPhone, 9, true);
  seePlaying(texting, 3, true, 12345);  // a story character's never count
  EXPECT_EQ(bestPhoneScenario(), cellphone);
  // Two sightings are one short of the three that make a phone scenario. Had the story character's
  // three counted, this would already be five.
  seePlaying(texting, 2, true);
  EXPECT_FALSE(isPhoneScenario(texting));
  seePlaying(texting, 1, true);
  EXPECT_TRUE(isPhoneScenario(texting));
  EXPECT_EQ(bestPhoneScenario(), texting);
  seePlaying(cellphone, 2, false);
  // The rows come in catalogue order, and a row without a fix carries no name or wrong mark.
  // Sightings with a phone count as ambient ones too, which is why the seated row shows 9.
  Json rows = emoteFixRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Json{{"hash", "0xA98783F1"},
                           {"original", "Stand Cellphone (stand_cellphone)"},
                           {"group", "Phone & Camera"},
                           {"seen_ambient", 2},
                           {"seen_on_phone", 0}}));
  EXPECT_EQ(rows[1]["seen_on_phone"], 3);
  EXPECT_EQ(rows[2]["seen_ambient"], 9);
}

// The vision check of a played emote, with the vision role at the model test server.
class EmoteCheck : public EmoteFixes {
 protected:
  // The check needs all of this to get as far as the model: a game process id, a picture to
  // capture, the check switched on, a model for the vision role and the person in the latest
  // snapshot.
  void SetUp() override {
    EmoteFixes::SetUp();
    Program::current().setGamePid(4242);
    platform::setCaptureFile(corvane::test::testsRoot() / "program/ai/fixtures/street.png");
    (void)updateConfig([&](Config& c) {
      c.EmoteVerify = true;
      c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
      c.Roles["vision"] = corvane::test::modelRole("local", "vision-model");
    });
    look();
  }
  // The capture file is set for the whole process, so it is put back here along with the game's
  // process id; otherwise a later test would capture this picture.
  void TearDown() override {
    platform::setCaptureFile({});
    Program::current().setGamePid(0);
    EmoteFixes::TearDown();
  }
  // The person stands x away from the player and at 0.4 and 0.3 of the screen, which the prompt
  // turns into 40% from the left and 30% from the top.
  void look(double x = 3) {
    handleGameLine(corvane::test::SnapshotLine()
                       .gameTimer(++gameTimer)
                       .focused()
                       .player(corvane::test::SnapPlayer().at(0, 0, 0))
                       .person(corvane::test::SnapPerson(me).at(x, 0, 0).human().hp(200).set("sx", 0.4).set("sy", 0.3))
                       .line());
  }
  // Runs one check to its end, moving the clock past its 3.5 s wait until the model is asked, and no
  // further (however long the model takes, the next check's 20 s gate counts from this one).
  void check(const std::string& hash, const std::string& label) {
    // Taken before the check starts, so a request that arrives at once still counts as new and
    // stops the clock.
    const std::size_t asked = server.requests().size();
    // The checking thread writes its id and the test thread reads it, hence the atomic. Until it
    // is written, the id stands for no thread.
    std::atomic<std::thread::id> task{};
    auto done = std::async(std::launch::async, [&] {
      task = std::this_thread::get_id();
      verifyEmote(me, hash, label);
    });
    // Only while the check itself sleeps on the clock: a slow start must not move the clock by itself.
    ASSERT_TRUE(corvane::test::waitUntil([&] {
      // Time moves in half-second steps, seven of them for the full wait, and stops when a request
      // has come in. A check that returns early never sleeps, so the clock stays where it was.
      if (server.requests().size() == asked && testClock().parked(task.load())) testClock().advance(500ms);
      return done.wait_for(0s) == std::future_status::ready;
    }));
  }
  // The new script replaces the one before, so each case sets its own reply before its check runs.
  void answer(const std::string& reply) {
    server.setScript({{"rules", tools::Json::array({{{"api", "chat"}, {"reply", reply}}})}});
  }
  void nextCheck() { testClock().advance(21s); }
  std::string me = test::entity(3);
  tools::ModelServer server;
  DashboardHold hold;
};

TEST_F(EmoteCheck, WhatTheVisionModelSawIsStoredAsTheCaseSays) {
  // The reply has words before its JSON, and the object is still found among them. A match stores
  // what was seen but no new name, since the label was right.
  answer(R"(Sure: {"visible": true, "doing": "dancing with arms up", "matches": true, "label": ""})");
  check("0x00000010", "Dance Club (Female)");
  ASSERT_EQ(server.requests().size(), 1u);
  auto body = server.requests()[0].json();
  auto parts = body["messages"][0]["content"];
  EXPECT_NE(parts[0]["text"].get<std::string>().find("about 40% from the left and 30% from the top"),
            std::string::npos);
  EXPECT_NE(parts[0]["text"].get<std::string>().find("\"Dance Club (Female)\""), std::string::npos);
  // The text part comes first and the picture second. The captured PNG goes out as a JPEG data
  // URL.
  EXPECT_TRUE(parts[1]["image_url"]["url"].get<std::string>().starts_with("data:image/jpeg;base64,"));
  EXPECT_EQ(emoteFixes()["0x00000010"].Seen, "dancing with arms up");
  EXPECT_EQ(emoteFixes()["0x00000010"].By, "vision");
  EXPECT_TRUE(emoteFixes()["0x00000010"].Name.empty());

  // Within 20 s no second check is made.
  answer(R"({"visible": true, "doing": "sitting", "matches": false, "label": "Sit"})");
  check("0x00000011", "Dance Club (Female)");
  // The clock has not moved since the last check, so the request count stays at one and the new
  // reply is left unused.
  EXPECT_EQ(server.requests().size(), 1u);

  nextCheck();
  answer(R"({"visible": true, "doing": "smoking a cigarette", "matches": false, "label": " Stand Smoke (Male) "})");
  check("0x00000011", "Dance Club (Male)");
  // A mismatch with a label renames the emote, with the spaces around the label cut off.
  EXPECT_EQ(emoteFixes()["0x00000011"].Name, "Stand Smoke (Male)");

  nextCheck();
  answer(R"({"visible": true, "doing": "nothing clear", "matches": false, "label": ""})");
  check("0x00000012", "Lean Wall (Male)");
  // A mismatch without a label has no better name to give, so the emote is marked wrong instead.
  EXPECT_TRUE(emoteFixes()["0x00000012"].Wrong);

  // An emote that did not start stores nothing.
  nextCheck();
  answer(R"({"visible": true, "doing": "standing still", "matches": false, "label": "Idle"})");
  check("0x00000013", "Yoga Pose (Female)");
  // The reply does offer a label here, but "standing still" means the emote never began, and
  // taking "Idle" would spoil a good name. The outcome goes to the feed and nowhere else.
  EXPECT_FALSE(emoteFixes().contains("0x00000013"));
  auto items = feed("emote");
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(
      items.back(),
      "emote|Emote check|Yoga Pose (Female) 0x00000013: seen \"standing still\": the emote didn't play (no relabel)");

  // A very long answer is cut before it is stored.
  nextCheck();
  answer(R"({"visible": true, "doing": ")" + std::string(5000, 'd') + R"(", "matches": true})");
  check("0x00000014", "Jog (Male)");
  EXPECT_EQ(emoteFixes()["0x00000014"].Seen.size(), kSeenChars);
}

// The check may add what it saw and when, but the name and its author stay the user's, even though
// the model reported a mismatch and offered another label.
TEST_F(EmoteCheck, AUsersRelabelSurvivesTheCheck) {
  ASSERT_TRUE(postEmoteFix(Json{{"hash", "0x00000020"}, {"name", "Stand Phone Call"}}));
  answer(R"({"visible": true, "doing": "looking at a map", "matches": false, "label": "Stand Map"})");
  check("0x00000020", "Stand Phone Call");
  auto fix = emoteFixes()["0x00000020"];
  EXPECT_EQ(fix.Name, "Stand Phone Call");
  EXPECT_EQ(fix.By, "you");
  EXPECT_EQ(fix.Seen, "looking at a map");
  EXPECT_FALSE(fix.Checked.isZero());
}

// Each half leaves a single reason not to ask: first the distance of 40, then the switch.
TEST_F(EmoteCheck, NothingIsAskedForAPersonFarAwayOrWithTheCheckOff) {
  look(40);
  check("0x00000030", "Stand Smoke (Male)");
  // Moving past the gate and bringing the person near again rules out both as the cause of the
  // second silence.
  nextCheck();
  look();
  (void)updateConfig([](Config& c) { c.EmoteVerify = false; });
  check("0x00000030", "Stand Smoke (Male)");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(emoteFixes().empty());
}

}  // namespace
}  // namespace corvane::actions
