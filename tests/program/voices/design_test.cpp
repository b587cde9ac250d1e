// Voice design against the model test server, through synthesis as a person's lines reach it, on the
// manual clock: the first line starts a design whose voice the person keeps, a similar person shares it,
// and the designs keep to their gap, pauses, limits and budget.
#include "program/voices/voicedesign.h"

#include <future>

#include "program/ai/calllog.h"
#include "program/base/log.h"
#include "program/base/text.h"
#include "program/speech/synth.h"
#include "program/voices/clones.h"
#include "program/voices/library.h"
#include "program/voices/matching.h"
#include "program/voices/voices.h"
#include "tests/program/voices/voices_fixture.h"
#include "tests/support/wait.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::VoicesTest;

// Marco and Luis share these words, so their styles match fully. The stored word list keeps calm,
// careful, even and slow, and leaves out "and" and "words".
constexpr const char* kCalm = "calm and even, slow careful words";

// Two kinds of time meet here. Gaps, pauses and budgets follow the manual clock, which stands
// still until advance moves it, while design tasks finish in real time and have to be polled for.
// The helpers read the engine from the current settings, so a test that switches engine does it
// before calling them.
class Design : public VoicesTest {
 protected:
  // A person's line through synthesis; the manual clock moves in the 250 ms steps of the wait for a
  // running design until the line is spoken.
  Result<speech::PCM> say(const npcs::NPC& npc, const std::string& text = "Hello there.") {
    // Synthesis blocks until the voice is there, so it runs on its own thread while this one
    // drives the clock. The lambda holds npc and text by reference, which is sound because
    // line.get() below ends the thread's work before say returns.
    auto line = std::async(std::launch::async, [&] { return speech::synthesizeNPC(npc, text, "", ""); });
    // Each round waits up to 20 ms of real time, so the clock is driven for about 8 seconds at the
    // longest.
    for (int i = 0; i < 400 && line.wait_for(20ms) != std::future_status::ready; ++i) {
      // The clock is held while the person's design runs, so that manual time cannot outrun work
      // done in real time. Once the design is over, each round lets one 250 ms step pass.
      if (!designBusy(C()->TTSEngine, npc)) advance(250ms);
    }
    return line.get();
  }
  // The voice of each speech request, in order.
  std::vector<std::string> spokenVoices() {
    // Inworld names the voice in the request's JSON body and ElevenLabs in its path, so the two
    // are read differently. One line may make more than one speech request.
    std::vector<std::string> out;
    for (const auto& r : server.requests()) {
      if (r.api == "inworld_speech") out.push_back(r.json()["voiceId"]);
      if (r.api == "elevenlabs_speech" || r.api == "elevenlabs_timed") {
        // 16 is the length of "/text-to-speech/", so at points to the first character of the voice
        // id and the id ends at the next slash. If no slash follows, npos - at still exceeds what
        // is left and substr takes the rest.
        auto at = r.path.find("/text-to-speech/") + 16;
        out.push_back(r.path.substr(at, r.path.find('/', at) - at));
      }
    }
    return out;
  }
  // Waits for the designs of all people, not just one. The library lock is taken anew for each
  // poll and released in between, so that the design task can get at the library. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  void waitIdle() {
    ASSERT_TRUE(corvane::test::waitUntil([] {
      LibraryLock lib;
      return lib->designInFlight.empty();
    }));
  }
  // A design granted for the person now; waits until the design task has its answer.
  std::string designFor(const npcs::NPC& npc) {
    std::string now = designedVoiceReady(C()->TTSEngine, npc);
    waitIdle();
    // Read from the assignment, because the first call answers with an empty string when it has
    // only started a design.
    return designedFor(C()->TTSEngine, npc.Key).VoiceID;
  }
  // Puts a finished voice straight into the library of the current engine without a request, so
  // designs() does not count it. When it is added matters: a voice that fits a person well enough
  // is shared, and then no design starts for them.
  void addVoice(std::string id, bool male, std::int64_t age, std::string style, std::string kind = "") {
    DesignedVoice v;
    v.Provider = C()->TTSEngine;
    v.VoiceID = std::move(id);
    v.Male = male;
    v.Age = age;
    // Has to come before the next line, which moves style away.
    v.Words = styleWords(style);
    v.Style = std::move(style);
    v.Kind = std::move(kind);
    v.For = "someone";
    v.Made = timeNow();
    // Taken only once the record is complete, so the lock covers nothing but the push.
    LibraryLock lib;
    lib->voices.push_back(std::move(v));
  }
  // Counts design requests that reached the server, failed ones included. The publish or create
  // step that follows a design is not counted.
  std::size_t designs() {
    return requestsOf(C()->TTSEngine == "inworld" ? "inworld_design" : "elevenlabs_design").size();
  }
};

TEST_F(Design, ANewPersonsFirstLineOnInworldDesignsTheVoiceTheyKeep) {
  npcs::NPC marco = test::person("npc:marco", "Marco", true, 60, kCalm);
  test::store(marco);
  // Set up before the first line is spoken, so that the design's entry in the session log is
  // captured.
  test::SessionCapture session;
  auto first = say(marco);
  ASSERT_TRUE(first) << first.error().message;

  auto design = requestsOf("inworld_design");
  auto publish = requestsOf("inworld_publish");
  ASSERT_EQ(design.size(), 1u);
  ASSERT_EQ(publish.size(), 1u);
  Json d = design[0].json();
  std::string prompt = d["designPrompt"];
  EXPECT_EQ(prompt,
            "Male, about 60 years old, from Vice City in Leonida (GTA VI's Miami). How they talk: calm and even, "
            "slow careful words. Natural, unpolished street voice, recorded close, no narrator or announcer tone.");
  EXPECT_EQ(d["previewText"], previewLine(marco));
  EXPECT_EQ(d["languageCode"], "en-US");
  EXPECT_EQ(d["voiceDesignConfig"], Json({{"numberOfSamples", 1}}));
  EXPECT_EQ(design[0].header("authorization"), "Basic aW53b3JsZC1rZXk=");
  EXPECT_TRUE(publish[0].path.ends_with("/voices/v1/voices/design-preview-1:publish")) << publish[0].path;
  Json p = publish[0].json();
  EXPECT_EQ(p["displayName"], "Corvane_male_old_calm_marco_en_us");
  // The design request gets the whole prompt, but the published description is cut to 300.
  EXPECT_EQ(p["description"], corvane::truncate(prompt, 300));
  EXPECT_EQ(p["tags"], Json::array({"corvane"}));
  const std::string voice = "corvane-test__Corvane_male_old_calm_marco_en_us";

  // The line that started the design waited for it and is spoken with the new voice, and so are the next.
  ASSERT_TRUE(say(marco, "Still here."));
  auto voices = spokenVoices();
  // The number of speech requests per line is not fixed, so only the first and the last voice are
  // checked.
  ASSERT_GE(voices.size(), 2u);
  EXPECT_EQ(voices[0], voice);
  EXPECT_EQ(voices.back(), voice);
  EXPECT_EQ(effectiveVoice(marco).Kind, "designed");

  // designed.json: Python reads it; one space per level, sorted keys, the record's fields in order.
  fs::path file = folder / "voices" / "designed.json";
  // The preview recording and its entry in designed.json may come after the line is spoken, so
  // both are polled for before the file is inspected.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    return fs::exists(folder / "voices" / "library" / (voice + ".wav")) &&
           corvane::test::readFile(file).find("\"preview\"") != std::string::npos;
  }));
  // Python keeps the order of keys as it reads them, so list(...) checks the order in the file and
  // not just which keys are there.
  test::Ran checked = test::run("python3", {"-c", R"(
import json, sys
text = open(sys.argv[1]).read()
store = json.loads(text)
assert list(store) == ["assign", "voices"], list(store)
a = store["assign"]["inworld|npc:marco"]
assert a["voice_id"] == sys.argv[2] and a["score"] == 1 and a["name"] == "Marco", a
assert list(a) == ["voice_id", "score", "name", "at"], list(a)
v = store["voices"][0]
assert list(v) == ["provider", "voice_id", "prompt", "male", "age", "words", "for", "made", "style", "preview"], list(v)
assert v["words"] == ["calm", "careful", "even", "slow"] and v["age"] == 60 and v["male"] is True, v
assert text.startswith('{\n "assign": {\n  "inworld|npc:marco": {\n   "voice_id"'), text[:60]
print("ok")
)",
                                            file.string(), voice});
  EXPECT_EQ(checked.output, "ok\n") << checked.output;
  test::Ran preview = test::run("sox", {"--i", "-D", (folder / "voices" / "library" / (voice + ".wav")).string()});
  EXPECT_EQ(preview.status, 0) << preview.output;
  EXPECT_GT(std::atof(preview.output.c_str()), 1.0) << preview.output;  // seconds of the preview line

  // The design was recorded as an AI call, announced, and written to the session log.
  bool recorded = false;
  // The list may hold other calls too, so one match is enough. For a voice design, Model holds the
  // person's name and Response the id of the new voice.
  for (const auto& call : ai::listCalls())
    recorded |= call->Role == "voice_design" && call->Provider == "inworld" && call->Model == "Marco" &&
                call->Input == prompt && call->Response == voice && call->Status == 200;
  EXPECT_TRUE(recorded);
  EXPECT_EQ(feedOf("voice"),
            std::vector<std::string>{"Designed a new voice for Marco on inworld from their speech style"});
  auto written = session.of("voice");
  EXPECT_NE(std::find(written.begin(), written.end(), "designed inworld for Marco -> " + voice), written.end());

  // A similar person shares the voice without a design.
  npcs::NPC luis = test::person("npc:luis", "Luis", true, 63, kCalm);
  EXPECT_EQ(designedVoiceReady("inworld", luis), voice);
  EXPECT_EQ(requestsOf("inworld_design").size(), 1u);
  // All of Marco's words and only three years between them: 0.35 + 0.45 + 0.2 = 1. The tolerance
  // is for the floating-point sum.
  EXPECT_NEAR(designedFor("inworld", "npc:luis").Score, 1.0, 1e-9);
  EXPECT_EQ(feedOf("voice").back(), "Voice: shares the voice designed for Marco (fit 100%)");
}

TEST_F(Design, ElevenLabsDesignsAndCreatesLikewise) {
  engine("elevenlabs");
  npcs::NPC gia = test::person("npc:gia", "Gia", false, 28, "bubbly, fast, giggles a lot");
  gia.CVID = "cv-0042";
  test::store(gia);
  ASSERT_TRUE(say(gia));
  auto design = requestsOf("elevenlabs_design");
  auto create = requestsOf("elevenlabs_create");
  ASSERT_EQ(design.size(), 1u);
  ASSERT_EQ(create.size(), 1u);
  EXPECT_TRUE(design[0].path.ends_with("/eleven/v1/text-to-voice/design")) << design[0].path;
  EXPECT_EQ(design[0].header("xi-api-key"), "el-key-0123456789");
  Json d = design[0].json();
  // ElevenLabs is told to make up the sample text itself, whereas Inworld is sent the person's
  // preview line.
  EXPECT_EQ(d["auto_generate_text"], true);
  Json c = create[0].json();
  // The person's CVID, without its hyphen, stands where Marco's name stood.
  EXPECT_EQ(c["voice_name"], "Corvane_female_old_bubbly_cv0042_en_us");
  EXPECT_EQ(c["voice_description"], d["voice_description"]);
  // The id from the design's answer ties the create request to that design.
  EXPECT_EQ(c["generated_voice_id"], "generated-1");
  std::string voice = designedFor("elevenlabs", "npc:gia").VoiceID;
  EXPECT_EQ(voice, "designed-voice-2");
  // A person's own design is assigned with a score of exactly 1.
  EXPECT_EQ(designedFor("elevenlabs", "npc:gia").Score, 1.0);
  EXPECT_EQ(spokenVoices().front(), voice);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return fs::exists(folder / "voices" / "library" / (voice + ".wav")); }));
}

TEST_F(Design, TwoDesignsOnOneEngineBeginAtLeast65SecondsApart) {
  npcs::NPC a = test::person("npc:a", "Ana", false, 30, "bright and chatty");
  npcs::NPC b = test::person("npc:b", "Bo", true, 70, "gruff, mumbling, grumpy");
  EXPECT_EQ(designedVoiceReady("inworld", a), "");
  EXPECT_TRUE(designBusy("inworld", a));
  EXPECT_EQ(designedVoiceReady("inworld", a), "");  // no second design for the same person
  EXPECT_EQ(designedVoiceReady("inworld", b), "");
  // Ana's design ends without the clock moving. Bo's is still busy after it, because his has to
  // wait for the gap.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !designBusy("inworld", a); }));
  EXPECT_TRUE(designBusy("inworld", b));
  int steps = 0;
  // At most 40 steps of 5 seconds, which is 200 seconds of manual time and well beyond the gap.
  while (designBusy("inworld", b) && steps++ < 40) {
    advance(5s);
    // The result is ignored on purpose: this only gives the waiting task up to 300 ms of real time
    // to notice the moved clock before the next step.
    corvane::test::waitUntil([&] { return !designBusy("inworld", b); }, 300ms);
  }
  ASSERT_FALSE(designBusy("inworld", b));
  std::vector<Time> began;
  for (const auto& call : ai::listCalls())
    if (call->Role == "voice_design") began.push_back(call->Time);
  ASSERT_EQ(began.size(), 2u);
  // Relies on listCalls giving the older call first; the other way round the difference would be
  // negative.
  EXPECT_GE(began[1].at() - began[0].at(), 65s);
  // The clock moves in steps of 5 seconds, so a design due at 65 may begin a step late, at 70, but
  // no later.
  EXPECT_LT(began[1].at() - began[0].at(), 71s);
  EXPECT_EQ(designs(), 2u);
}

TEST_F(Design, ARateLimitPausesDesignsForTheWaitNamedAndFiveSeconds) {
  // Applies to one request only. The pause is 20 + 5 = 25 seconds, which is why the test looks at
  // 24 and again at 25.
  server.addRule({{"api", "inworld_design"}, {"error", "rate_limit"}, {"retry_seconds", 20}, {"times", 1}});
  npcs::NPC a = test::person("npc:a", "Ana", false, 30, "bright and chatty");
  npcs::NPC b = test::person("npc:b", "Bea", false, 33, "sleepy and slow");
  (void)designFor(a);
  // Added only after Ana's design has failed. Had it been there before, it would have fitted her
  // and no request would have met the rate limit.
  addVoice("lent", false, 31, "bright and chatty, loud");
  EXPECT_EQ(designedFor("inworld", "npc:a").Found, false);
  // While paused nobody is designed; a voice of 0.3 or more is lent for the line without assigning it.
  advance(24s);
  // Bea shares no word with this voice but is two years from its age: 0.35 + 0.2 = 0.55, enough to
  // lend and too little to share for good.
  EXPECT_EQ(designedVoiceReady("inworld", b), "lent");
  EXPECT_FALSE(designBusy("inworld", b));
  EXPECT_FALSE(designedFor("inworld", "npc:b").Found);
  advance(1s);
  // The lent voice is still in the library, but with the pause over a design starts instead, and
  // the answer is empty until it is done.
  EXPECT_EQ(designedVoiceReady("inworld", b), "");
  EXPECT_TRUE(designBusy("inworld", b));
  EXPECT_TRUE(feedOf("system").empty());  // a rate limit is not announced
}

TEST_F(Design, ThePlanLimitStopsDesignsAndClonesAndAssignsMatchesOfPointThree) {
  // The limit strikes at the publish step, so the design request itself succeeds and counts as the
  // one design expected at the end.
  server.addRule({{"api", "inworld_publish"}, {"error", "voice_limit"}});
  npcs::NPC a = test::person("npc:a", "Ana", false, 30, "bright and chatty");
  (void)designFor(a);
  addVoice("near", false, 52, "bright, loud");  // for Bea: 0.35 + 0.45 x min(1, 2.2/3) - 0.25 ~ 0.43
  auto system = feedOf("system");
  ASSERT_EQ(system.size(), 1u);
  EXPECT_TRUE(system[0].starts_with("inworld: your plan's custom voice limit is reached. New people now share"))
      << system[0];
  EXPECT_TRUE(dvFullFor("inworld"));

  npcs::NPC b = test::person("npc:b", "Bea", false, 25, "bright and quiet");
  // Longer than the ten minutes a failure holds a person back, so that the plan limit alone
  // explains why no design starts.
  advance(11min);
  EXPECT_EQ(designedVoiceReady("inworld", b), "near");
  EXPECT_TRUE(designedFor("inworld", "npc:b").Found);  // given for good
  EXPECT_LT(designedFor("inworld", "npc:b").Score, 0.7);
  npcs::NPC c = test::person("npc:c", "Cy", true, 40, "gruff");
  EXPECT_EQ(designedVoiceReady("inworld", c), "");  // nothing of 0.3 for him, and no design
  EXPECT_FALSE(designBusy("inworld", c));
  EXPECT_EQ(designs(), 1u);
  // Clones share the custom-voice slots: the gate stops them too.
  auto clone = cloneFor("inworld", "npc:x", {"x.wav"}, "X");
  ASSERT_FALSE(clone);
  EXPECT_EQ(clone.error().message, "inworld: the plan's custom voice limit is reached (no new clones this session)");
}

TEST_F(Design, TheHourlyBudgetLendsGoodVoicesWithoutAssigningThem) {
  updateConfig([](Config& c) { c.VoiceDesignPerHour = 2; });
  npcs::NPC a = test::person("npc:a", "Ana", false, 30, "bright and chatty");
  npcs::NPC b = test::person("npc:b", "Bo", true, 70, "gruff, mumbling, grumpy");
  EXPECT_EQ(designedVoiceReady("inworld", a), "");
  // Bo's design uses up the budget when it is granted, even though the gap still holds it back
  // while the clock stands.
  EXPECT_EQ(designedVoiceReady("inworld", b), "");
  addVoice("close", false, 45, "quiet, whispering");  // for Cleo: nothing shared, a year apart: 0.55
  npcs::NPC cleo = test::person("npc:cleo", "Cleo", false, 44, "nervous, stammering");
  EXPECT_EQ(designedVoiceReady("inworld", cleo), "close");
  EXPECT_FALSE(designedFor("inworld", "npc:cleo").Found);
  EXPECT_FALSE(designBusy("inworld", cleo));
  npcs::NPC dan = test::person("npc:dan", "Dan", true, 30, "nervous, stammering");
  EXPECT_EQ(designedVoiceReady("inworld", dan), "");  // no man's voice: nothing
  // An hour after the first two, the budget is free again.
  advance(61min);
  // The answer is empty here as it was before the hour passed. Only designBusy tells a design
  // under way from no voice at all.
  EXPECT_EQ(designedVoiceReady("inworld", dan), "");
  EXPECT_TRUE(designBusy("inworld", dan));
}

TEST_F(Design, AFailedPersonIsTriedAgainAfterTenMinutesAndFailuresAreToldOncePerTenMinutes) {
  // Fails the first two requests, Ana's and Bo's. The third, Ana's second try, goes through.
  server.addRule({{"api", "inworld_design"}, {"status", 500}, {"reply", "design engine down"}, {"times", 2}});
  npcs::NPC a = test::person("npc:a", "Ana", false, 30, "bright and chatty");
  npcs::NPC b = test::person("npc:b", "Bo", true, 70, "gruff, mumbling, grumpy");
  (void)designFor(a);
  EXPECT_FALSE(designedFor("inworld", "npc:a").Found);
  // Takes the clock past the 65-second gap. Without it Bo's design would wait for a clock that
  // nobody moves, and waitIdle would run out.
  advance(66s);
  (void)designFor(b);
  auto system = feedOf("system");
  ASSERT_EQ(system.size(), 1u);  // the second failure within 10 minutes is not announced
  EXPECT_TRUE(system[0].starts_with("Designing a voice for Ana on inworld failed: HTTP 500")) << system[0];
  // 66 seconds and 8 minutes make 9:06 since Ana's failure, just short of ten minutes. The 2
  // minutes further down bring it to 11:06.
  advance(8min);
  EXPECT_EQ(designedVoiceReady("inworld", a), "");
  EXPECT_FALSE(designBusy("inworld", a));
  advance(2min);
  EXPECT_EQ(designFor(a), "corvane-test__Corvane_female_old_bright_ana_en_us");
  EXPECT_EQ(designs(), 3u);
}

TEST_F(Design, MatchesKeepToTheThresholdAndImportedVoicesSpreadByKey) {
  updateConfig([](Config& c) { c.VoiceDesignMatch = 0; });  // counts as 0.7
  addVoice("exact", true, 40, "loud");
  npcs::NPC shared = test::person("npc:s", "Sal", true, 40, "loud and proud");
  // One of two words shared: min(1, 2.2 / 2) counts as all, so 0.35 + 0.45 + 0.2 = 1.
  EXPECT_EQ(designedVoiceReady("inworld", shared), "exact");
  addVoice("imp-a", false, 30, "sweet", "imported");
  addVoice("imp-b", false, 31, "sweet", "imported");
  addVoice("imp-c", false, 50, "sweet", "imported");
  std::map<std::string, int> got;
  for (int i = 0; i < 40; ++i) {
    // For these people imp-a and imp-b both score 1, since a year's difference costs nothing.
    // Twenty years cost imp-c the 0.2 for age.
    npcs::NPC n = test::person("npc:w" + std::to_string(i), "W", false, 30, "sweet");
    std::string first = designedVoiceReady("inworld", n);
    ++got[first];
    // Drops the assignment, so that the second answer is chosen afresh from the key and not just
    // read back.
    forgetDesigned("inworld", n.Key);
    EXPECT_EQ(designedVoiceReady("inworld", n), first);  // the same person lands on the same voice
  }
  // A floor of 5 out of 40 leaves room for an uneven spread, yet fails if one voice takes nearly
  // everybody.
  EXPECT_GT(got["imp-a"], 5);
  EXPECT_GT(got["imp-b"], 5);
  EXPECT_EQ(got.count("imp-c"), 0u);  // 0.8 against a best of 1: too far below
  EXPECT_EQ(designs(), 0u);
}

TEST_F(Design, OffOrAnotherEngineAnswersNothingAndRecordsNothing) {
  npcs::NPC a = test::person("npc:a", "Ana", false, 30, "bright and chatty");
  EXPECT_EQ(designedVoiceReady("openai", a), "");
  updateConfig([](Config& c) { c.VoiceDesign = false; });
  EXPECT_EQ(designedVoiceReady("inworld", a), "");
  EXPECT_FALSE(designBusy("inworld", a));
  // Counts requests of every kind, so neither a design nor anything else may reach the server.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(DesignTexts, PromptsAreAsciiAndBounded) {
  npcs::NPC npc;
  npc.Male = false;
  npc.Age = 30;
  npc.Occupation = "bartender";
  // Mixes typographic dashes and quotes, markup, an accent and underscores, then adds 2000 letters
  // to push the prompt against its limit.
  std::string style =
      "soft \u2014 \u201Cquiet\u201D *whispers*--caf\u00e9 talk - low_key\tand\u00a0odd\u2026" + std::string(2000, 'x');
  std::string prompt = voiceDesignPrompt(style, npc);
  EXPECT_LE(prompt.size(), 950u);
  EXPECT_TRUE(prompt.starts_with("Female, about 30 years old, bartender, from Vice City")) << prompt;
  // Dashes turn into commas, curly quotes into straight ones, asterisks vanish, the accented e
  // loses its accent, the underscore becomes a space and the ellipsis three dots.
  EXPECT_NE(prompt.find("How they talk: soft, \"quiet\" whispers, cafe talk, low key andodd..."), std::string::npos)
      << prompt;
  // The range also shuts out tabs and line breaks, so the prompt has to be a single line.
  for (char c : prompt) EXPECT_TRUE(c >= ' ' && c <= '~') << static_cast<int>(c);
  EXPECT_EQ(prompt.find('_'), std::string::npos);
  EXPECT_EQ(prompt.find("--"), std::string::npos);
  // Tab and carriage return become spaces, but a newline is kept.
  EXPECT_EQ(asciiOnly("a\tb\rc\nd\u00f1\u00fc"), "a b c\ndn");
  EXPECT_EQ(previewLine(npc),
            "Man, you don't even know. Every day it's something else down here. Lately it's the heat, "
            "the traffic on the causeway and the rent going up again. Anyway, what do you want? I got "
            "somewhere to be.");
  npcs::QuickBio quick;
  // The spaces around the topic and its trailing dots are stripped, so that the sentence ends in a
  // single full stop before "Anyway".
  quick.TalksAbout = "  the Dolphins losing again... ";
  npc.Quick = quick;
  EXPECT_NE(previewLine(npc).find("Lately it's the Dolphins losing again. Anyway"), std::string::npos);
}

}  // namespace
}  // namespace corvane::voices
