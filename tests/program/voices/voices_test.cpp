// The voice a person speaks with: the kinds shown, the interim match, refusals and their rescue, and the
// two tasks (previews one at a time, designs ahead for the nearest people).
#include "program/voices/voices.h"

#include <fmt/format.h>

#include "program/link/game_state.h"
#include "program/link/messages.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/speech/synth.h"
#include "program/voices/clones.h"
#include "program/voices/library.h"
#include "program/voices/matching.h"
#include "program/voices/voicedesign.h"
#include "tests/program/voices/voices_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/wait.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::VoicesTest;

// Fills the voice library directly, without a design or a clone being made, so a test starts from
// the exact library state it needs.
class Speaking : public VoicesTest {
 protected:
  // The voice belongs to the engine set at the time of the call, so a test that wants another
  // engine switches first. Words is worked out before style is moved away, and the library is
  // locked only for the final insertion.
  void addVoice(std::string id, bool male, std::int64_t age, std::string style, std::vector<std::string> samples = {}) {
    DesignedVoice v;
    v.Provider = C()->TTSEngine;
    v.VoiceID = std::move(id);
    v.Male = male;
    v.Age = age;
    v.Words = styleWords(style);
    v.Style = std::move(style);
    v.For = "Nina";
    v.Samples = std::move(samples);
    v.Made = timeNow();
    LibraryLock lib;
    lib->voices.push_back(std::move(v));
  }
  // Assignments are keyed by engine and person, as in inworld|npc:a, so the same person can have a
  // different voice on each engine.
  void assign(const std::string& key, const std::string& voice, double score = 0.8) {
    LibraryLock lib;
    lib->assign[C()->TTSEngine + "|" + key] = VoiceAssign{voice, score, key, timeNow()};
  }
};

// Walks the order of precedence: an override beats everything, then the designed voice or the
// clone depending on VoiceDesignFirst, then the interim match, then stock. The interim voice is in
// the library for every case, so the rows that expect something else also show that it does not
// push in.
TEST_F(Speaking, TheKindOfVoiceByEngineAndSettings) {
  npcs::NPC rosa = test::person("npc:rosa", "Rosa", false, 30, "warm and slow");
  rosa.GameVoice = 0x00C0FFEE;
  fs::create_directories(folder / "voices" / "game" / "00C0FFEE");
  test::makeTone(folder / "voices" / "game" / "00C0FFEE" / "harvest-1.wav", 200, 1.0);
  addVoice("interim", false, 31, "warm and slow, husky");
  struct Case {
    const char* name;
    const char* engine;
    bool designed, cloned, designFirst, design, override;
    const char* voice;
    const char* kind;
  } cases[] = {
      {"override on any engine", "inworld", true, true, true, true, true, "Ava", "override"},
      {"another engine", "openai", true, true, true, true, false, "", "stock"},
      {"designed first", "inworld", true, true, true, true, false, "rosa-designed", "designed"},
      {"the clone first", "inworld", true, true, false, true, false, "rosa-clone", "cloned"},
      {"design off: the clone still shows", "inworld", true, true, true, false, false, "rosa-clone", "cloned"},
      {"neither: the interim match", "inworld", false, false, true, true, false, "interim",
       "matched (own voice pending)"},
      {"design off and no clone: stock", "inworld", false, false, true, false, false, "", "stock"},
  };
  // Each case rewrites the settings, the assignments and the clone table, so nothing carries over
  // from the row before. The openai row has a design and a clone, but both are stored under
  // inworld and therefore do not count. The inner braces release each lock before effectiveVoice
  // runs.
  for (const auto& c : cases) {
    updateConfig([&](Config& config) {
      config.TTSEngine = c.engine;
      config.VoiceDesignFirst = c.designFirst;
      config.VoiceDesign = c.design;
      config.VoiceOverrides.clear();
      if (c.override) config.VoiceOverrides["00C0FFEE"] = "Ava";
    });
    {
      LibraryLock lib;
      lib->assign.clear();
      if (c.designed) lib->assign["inworld|npc:rosa"] = VoiceAssign{"rosa-designed", 1, "Rosa", timeNow()};
    }
    {
      std::lock_guard lock(cloneStore().mutex);
      cloneStore().table.clear();
      if (c.cloned) cloneStore().table["inworld|game:00C0FFEE"] = "rosa-clone";
    }
    EffectiveVoice v = effectiveVoice(rosa);
    EXPECT_EQ(v.Kind, c.kind) << c.name;
    // An empty voice in the table stands for whatever stock voice npcs::voiceFor picks for her, so
    // the test does not depend on a particular name.
    EXPECT_EQ(v.Voice, std::string(c.voice).empty() ? npcs::voiceFor(rosa) : c.voice) << c.name;
  }
  EXPECT_EQ(server.requestCount(), 0u);  // showing a voice starts neither a clone nor a design
}

// The library grows from step to step, and each answer is the best of all voices added so far. The
// scores 0.10 and 0.45 lie on either side of the limit. The man shares Ana's age and style words
// exactly, so only his sex can keep him out. With VoiceDesign off there is no match, although
// "fair" still qualifies.
TEST_F(Speaking, TheInterimMatchNeedsPointFour) {
  npcs::NPC ana = test::person("npc:ana", "Ana", false, 30, "bright, chatty");
  addVoice("far", false, 51, "gruff");  // nothing shared, 21 years apart: 0.35 - 0.25 = 0.10
  EXPECT_EQ(interimVoice("inworld", ana), "");
  addVoice("fair", false, 37, "gruff");  // 0.35 + 0.10 = 0.45
  EXPECT_EQ(interimVoice("inworld", ana), "fair");
  addVoice("man", true, 30, "bright, chatty");  // the other sex never
  EXPECT_EQ(interimVoice("inworld", ana), "fair");
  updateConfig([](Config& c) { c.VoiceDesign = false; });
  EXPECT_EQ(interimVoice("inworld", ana), "");
}

// The word voice does not decide alone: a 503 that contains it is no refusal, while a 403 without
// it is. A 400 can go either way, and there the word counts in any case, as VOICE shows. Errors
// without an HTTP status do not count, even when they say "not found" or "no permission". The
// distinction matters because a refusal can cost a voice its place in the library.
TEST(Refusals, OnlyTheServicesRefusalOfTheVoiceCounts) {
  struct Case {
    const char* error;
    bool refused;
  } cases[] = {
      {"HTTP 404: voice not found", true},
      {"HTTP 403: {\"message\":\"forbidden\"}", true},
      {"HTTP 400: {\"message\":\"Unknown VOICE id\"}", true},
      {"HTTP 400: text is longer than 2000 characters", false},
      {"HTTP 429: slow down", false},
      {"HTTP 503: voice service unavailable", false},
      {"can't connect to api.inworld.ai: host not found", false},
      {"the request timed out (no permission to wait)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(voiceRefused(c.error), c.refused) << c.error;
}

// The first rescue replaces the old id, so the second call asks for an id the library no longer
// holds and must still get the same clone back. The expected display name joins the sex, the style
// tag soft, the name in For and the closing digits of the old id.
TEST_F(Speaking, ARefusedLibraryVoiceIsClonedFromItsSamplesOnce) {
  fs::path sample = folder / "nina.wav";
  test::makeSpeech(sample, "en+f2", "Honestly the buses in this town never come on time, not once this week.");
  addVoice("lib-voice-12345678", false, 35, "soft, patient", {sample.string()});
  assign("npc:a", "lib-voice-12345678");
  assign("npc:b", "lib-voice-12345678");
  EXPECT_TRUE(isLibraryVoice("lib-voice-12345678"));
  EXPECT_EQ(rescueVoice("lib-voice-12345678"), "cloned-voice-1");
  EXPECT_EQ(rescueVoice("lib-voice-12345678"), "cloned-voice-1");  // remembered: no second clone
  auto clones = requestsOf("inworld_clone");
  ASSERT_EQ(clones.size(), 1u);
  EXPECT_EQ(clones[0].json()["displayName"], "Corvane_female_soft_nina12345678_en_us");
  // Taken only after the rescues are done, since the lock is held to the end of the test. The
  // library entry is changed in place, and both people move to the new id with their scores kept.
  LibraryLock lib;
  EXPECT_EQ(lib->voices[0].VoiceID, "cloned-voice-1");
  EXPECT_EQ(lib->voices[0].Kind, "cloned");
  EXPECT_EQ(lib->assign["inworld|npc:a"].VoiceID, "cloned-voice-1");
  EXPECT_EQ(lib->assign["inworld|npc:b"].VoiceID, "cloned-voice-1");
  EXPECT_EQ(lib->assign["inworld|npc:b"].Score, 0.8);
}

// With no samples there is nothing to clone from, so the voice and the assignments pointing to it
// are dropped and the answer is empty. The second voice and its person show that the removal goes
// by id. An unknown id also gives an empty answer, and neither call reaches the clone service.
TEST_F(Speaking, ARefusedVoiceWithoutSamplesLeavesTheLibraryAndItsPeople) {
  addVoice("gone", false, 35, "soft");
  addVoice("stays", false, 35, "soft");
  assign("npc:a", "gone");
  assign("npc:b", "stays");
  EXPECT_EQ(rescueVoice("gone"), "");
  EXPECT_FALSE(isLibraryVoice("gone"));
  EXPECT_TRUE(isLibraryVoice("stays"));
  EXPECT_FALSE(designedFor("inworld", "npc:a").Found);
  EXPECT_TRUE(designedFor("inworld", "npc:b").Found);
  EXPECT_EQ(rescueVoice("unknown"), "");
  EXPECT_TRUE(requestsOf("inworld_clone").empty());
}

TEST_F(Speaking, ARescueThatFailedForAPassingReasonKeepsTheVoiceAndIsTriedAgain) {
  fs::path sample = folder / "nina.wav";
  test::makeSpeech(sample, "en+f2", "Honestly the buses in this town never come on time, not once this week.");
  addVoice("busy-voice", false, 35, "soft", {sample.string()});
  assign("npc:a", "busy-voice");
  // The rule answers once, so the first rescue meets the 503 and the second gets the server's
  // normal reply. In between, voice and assignment must be untouched, or there would be nothing
  // left to retry with.
  server.addRule({{"api", "inworld_clone"}, {"status", 503}, {"reply", "overloaded"}, {"times", 1}});
  EXPECT_EQ(rescueVoice("busy-voice"), "");
  EXPECT_TRUE(isLibraryVoice("busy-voice"));
  EXPECT_EQ(designedFor("inworld", "npc:a").VoiceID, "busy-voice");
  EXPECT_EQ(rescueVoice("busy-voice"), "cloned-voice-1");
  // A clone the service refuses for the voice itself is final: the voice goes.
  addVoice("bad-voice", false, 35, "soft", {sample.string()});
  server.addRule({{"api", "inworld_clone"}, {"status", 400}, {"reply", "audio rejected"}});
  EXPECT_EQ(rescueVoice("bad-voice"), "");
  EXPECT_FALSE(isLibraryVoice("bad-voice"));
}

TEST_F(Speaking, SynthesisRescuesARefusedVoiceAndSpeaksAgain) {
  fs::path sample = folder / "nina.wav";
  test::makeSpeech(sample, "en+f2", "Honestly the buses in this town never come on time, not once this week.");
  addVoice("refused-voice", false, 35, "soft", {sample.string()});
  npcs::NPC a = test::person("npc:a", "Ana", false, 34, "soft");
  test::store(a);
  assign("npc:a", "refused-voice");
  // The rule matches the old id in the request, so the second attempt, which carries the clone's
  // id, gets through. The 404 is what makes synthesis treat the failure as a refused voice and
  // rescue it.
  server.addRule(
      {{"api", "inworld_speech"}, {"match", "refused-voice"}, {"status", 404}, {"reply", "voice not found"}});
  auto line = speech::synthesizeNPC(a, "Good morning.", "", "");
  ASSERT_TRUE(line) << line.error().message;
  auto spoken = requestsOf("inworld_speech");
  ASSERT_EQ(spoken.size(), 2u);
  EXPECT_EQ(spoken[0].json()["voiceId"], "refused-voice");
  EXPECT_EQ(spoken[1].json()["voiceId"], "cloned-voice-1");
}

TEST_F(Speaking, PreviewsAreMadeOneAtATimeAndAFailedOneIsNotTriedAgain) {
  addVoice("first", true, 40, "calm");
  addVoice("second", false, 40, "calm");
  // The failure is served only once, so a second try at "first" would succeed and show up as an
  // extra request and a changed preview.
  server.addRule({{"api", "inworld_speech"}, {"match", "\"voiceId\":\"first\""}, {"status", 500}, {"times", 1}});
  auto task =
      corvane::test::startWatchedTask(program, "runVoiceSamples", [](std::stop_token stop) { runVoiceSamples(stop); });
  // The task's own pause between passes.
  auto paused = [&] { return clock.dueIn(task.thread()) == 20s; };
  // Reads under the library lock because the task writes from its own thread. An empty preview
  // means none was tried yet, "-" marks a failed one, and "?" is returned for an id not in the
  // library.
  auto previewOf = [](const std::string& id) {
    LibraryLock lib;
    for (const auto& v : lib->voices)
      if (v.VoiceID == id) return v.Preview;
    return std::string("?");
  };
  // The clock may move only once the task is waiting on it; an earlier advance would not count
  // towards its 20 seconds. After 19 seconds nothing may have been sent, and the next second
  // starts the pass.
  ASSERT_TRUE(corvane::test::waitUntil(paused));
  advance(19s);
  EXPECT_TRUE(requestsOf("inworld_speech").empty());
  advance(1s);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return previewOf("first") == "-"; }));
  EXPECT_EQ(previewOf("second"), "");  // one preview a pass
  EXPECT_EQ(requestsOf("inworld_speech").size(), 1u);
  ASSERT_TRUE(corvane::test::waitUntil(paused));
  advance(20s);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return previewOf("second") == previewPath("second"); }));
  EXPECT_TRUE(fs::exists(previewPath("second")));
  EXPECT_EQ(requestsOf("inworld_speech").size(), 2u);  // "first" is not tried again
}

TEST_F(Speaking, TheNearestPeopleGetTheirDesignsAheadTwoAtATime) {
  // Four people around the player at 3, 6, 9 and 30 m, and a story character at 1 m.
  const double distances[] = {3, 6, 9, 30};
  std::vector<std::string> ids;
  std::vector<corvane::test::SnapPerson> peds;
  for (int i = 0; i < 4; ++i) {
    ids.push_back(fmt::format("{:032X}", 0xA000 + i));
    peds.push_back(corvane::test::SnapPerson(ids.back()).at(distances[i], 0, 0).human().male(i % 2 == 0).hp(150));
  }
  peds.push_back(
      corvane::test::SnapPerson("99999999999999999999999999999999").at(1, 0, 0).human().hp(150).set("pc", 123));
  // The game plays while snapshots keep coming and its timer moves.
  auto snap = [&](int gt) {
    // gt serves as both the time stamp and the game timer, so every call needs a higher value than
    // the last for the game to count as playing.
    corvane::test::SnapshotLine line;
    line.ms(gt).gameTimer(gt).focused().player(corvane::test::SnapPlayer().at(0, 0, 0)).people();
    for (const auto& p : peds) line.person(p);
    handleGameLine(line.line());
  };
  snap(1);
  ASSERT_EQ(gameState(), kPlaying);
  std::vector<npcs::NPC> around;
  for (const auto& id : ids) around.push_back(npcs::npcSnapshot(id));
  ASSERT_FALSE(around[0].Key.empty());
  // The design service holds its answers, so that the first designs are still running at the next pass.
  server.addRule({{"api", "inworld_design"}, {"delay_ms", 3000}});
  program.startTask("runVoicePrep", [](std::stop_token stop) { runVoicePrep(stop); });
  // Time moves a second at a time, with a snapshot each, until a pass has run.
  auto twoRunning = [&] { return designBusy("inworld", around[0]) && designBusy("inworld", around[1]); };
  // Runs at most 28 rounds, gt 2 to 29, each giving the task up to 100 ms of real time before the
  // manual clock moves one second. The loop can also end by running out of rounds, so the
  // condition is asserted again below.
  for (int gt = 2; gt < 30 && !corvane::test::waitUntil(twoRunning, 100ms); ++gt) {
    advance(1s);
    snap(gt);
  }
  // The story character stands closest of all, yet the two places go to the people at 3 and 6 m,
  // so he is passed over.
  ASSERT_TRUE(twoRunning());
  EXPECT_FALSE(designBusy("inworld", around[2]));  // two running: the pass holds back
  EXPECT_FALSE(designBusy("inworld", around[3]));  // beyond the radius
  // One design talks to the service at a time.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !requestsOf("inworld_design").empty(); }));
  // Two designs are busy but only one request has arrived: the second waits its turn while the
  // delayed answer keeps the first one open.
  EXPECT_EQ(requestsOf("inworld_design").size(), 1u);
}

}  // namespace
}  // namespace corvane::voices
