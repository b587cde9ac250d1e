// The clone store against the model test server, on the manual clock: the gate's pacing, the back-off
// of failures, the pause after HTTP 429, the plan limit, shared calls, the table and its files.
#include "program/voices/clones.h"

#include <future>
#include <regex>

#include "program/base/log.h"
#include "program/npcs/npcstore.h"
#include "program/voices/library.h"
#include "tests/program/voices/voices_fixture.h"
#include "tests/support/wait.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::VoicesTest;

class Clones : public VoicesTest {
 protected:
  void SetUp() override {
    VoicesTest::SetUp();
    loadVoiceClones();
    clip = folder / "voices" / "npc" / "clip.wav";
    test::makeSpeech(clip, "en+m3", "I have been driving this cab for twenty years and nobody tips anymore.");
  }
  std::string gate(const std::string& engine = "inworld") {
    auto& store = cloneStore();
    std::lock_guard lock(store.mutex);
    return cloneGateLocked(store, engine);
  }
  Result<std::string> clone(const std::string& refKey, const std::string& engine = "inworld") {
    return cloneFor(engine, refKey, {clip.string()}, "Rosa");
  }
  fs::path clip;
};

TEST_F(Clones, TheFolderCarriesAGuideThatIsWrittenOnlyWhenMissing) {
  const fs::path readme = folder / "voices" / "README.txt";
  fs::remove(readme);
  loadVoiceClones();
  const std::string guide = corvane::test::readFile(readme);
  // What a user needs to know to add references by hand, in the guide's own words.
  for (std::string_view said :
       {"reference voices (for Inworld / ElevenLabs voice cloning)", "voices\\npc\\", "one character", "pc_072B3FF4",
        "voices\\game\\", "used by every ped that has it", "dashboard's Voices page",
        "clean speech, 16-bit PCM WAV, 5-15 seconds in total, one speaker", "little music or noise",
        "Voice Sample Harvester (Settings > Voice)", "\"Mute vanilla NPC speech\" must be off and the radio low",
        "clones.json remembers the voices already cloned", "delete a line"})
    EXPECT_NE(guide.find(said), std::string::npos) << said;
  EXPECT_EQ(fs::status(readme).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // The user's own notes in it stay.
  corvane::test::writeFile(readme, "my notes");
  loadVoiceClones();
  EXPECT_EQ(corvane::test::readFile(readme), "my notes");
}

TEST_F(Clones, TheGatePacesAttemptsByHowManyThereWereInTheLastHour) {
  struct Case {
    int earlier;     // attempts in the last hour before this one
    Duration after;  // since the latest of them
    bool passes;
  } cases[] = {{0, 0s, true},   {1, 34s, false},   {1, 35s, true},    {4, 35s, true},  {5, 119s, false},
               {5, 120s, true}, {14, 119s, false}, {15, 599s, false}, {15, 600s, true}};
  for (const auto& c : cases) {
    {
      auto& store = cloneStore();
      std::lock_guard lock(store.mutex);
      auto& recent = store.recent["elevenlabs"];
      recent.clear();
      // Spread over the hour; one an hour old no longer counts.
      recent.push_back(clock.now() - 1h);
      for (int i = 0; i < c.earlier; ++i)
        recent.push_back(clock.now() - c.after - std::chrono::seconds(c.earlier - 1 - i));
    }
    std::string reason = gate("elevenlabs");
    EXPECT_EQ(reason.empty(), c.passes) << c.earlier << " earlier, " << c.after.count() << " ns: " << reason;
    if (!c.passes) {
      EXPECT_EQ(reason, "elevenlabs: voice cloning is paced (next one shortly)");
    }
  }
}

TEST_F(Clones, FailuresAreAnsweredFromMemoryForTenThirtyAndOneHundredTwentyMinutes) {
  server.addRule({{"api", "inworld_clone"}, {"status", 500}, {"reply", "the clone machine is broken"}, {"times", 3}});
  auto attempts = [&] { return requestsOf("inworld_clone").size(); };
  struct Step {
    Duration wait;
    std::size_t calls;  // service calls after this step
    bool ok;
  } steps[] = {
      {0s, 1, false},      // first failure
      {9min, 1, false},    // from memory
      {61s, 2, false},     // after 10 minutes: the second failure
      {29min, 2, false},   // from memory
      {61s, 3, false},     // after 30 minutes: the third
      {119min, 3, false},  // from memory for 2 hours
      {61s, 4, true},      // then the service is asked again, and answers
  };
  for (const auto& s : steps) {
    advance(s.wait);
    auto made = clone("npc:rosa");
    EXPECT_EQ(attempts(), s.calls);
    EXPECT_EQ(made.has_value(), s.ok) << (made ? *made : made.error().message);
    if (!made) {
      EXPECT_NE(made.error().message.find("the clone machine is broken"), std::string::npos);
    }
  }
  // A success resets the count: the announcement of the first failure was made once.
  EXPECT_EQ(cloneStore().errorCounts.count("inworld|npc:rosa"), 0u);
  auto failed = feedOf("system");
  EXPECT_EQ(
      std::count_if(failed.begin(), failed.end(),
                    [](const std::string& t) { return t.starts_with("Voice cloning for Rosa failed: HTTP 500"); }),
      3);
  EXPECT_EQ(cloneTable()["inworld|npc:rosa"], "cloned-voice-1");
}

TEST_F(Clones, ARateLimitPausesTheEngineAndGrowsUpToHalfAnHour) {
  server.addRule({{"api", "inworld_clone"}, {"error", "rate_limit"}, {"retry_seconds", 20}, {"times", 1}});
  auto made = clone("npc:a");
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().message.find("HTTP 429"), std::string::npos);
  auto& store = cloneStore();
  EXPECT_EQ(store.pausedUntil["inworld"] - clock.now(), 25s);
  EXPECT_TRUE(
      std::regex_match(gate(), std::regex(R"(inworld: voice cloning paused \(rate limit\) until \d\d:\d\d:\d\d)")))
      << gate();
  EXPECT_EQ(feedOf("system").size(), 1u);  // the first of a run is announced

  // Consecutive ones double the pause from the wait named (60 s when none), to at most 30 minutes.
  struct Step {
    const char* error;
    Duration pause;
    bool quiet;
  } steps[] = {{"HTTP 429: try again in 20 seconds", 50s, true},  {"HTTP 429: slow down", 260s, true},
               {"HTTP 429: try again in 20 seconds", 200s, true}, {"HTTP 429: try again in 20 seconds", 400s, true},
               {"HTTP 429: try again in 20 seconds", 800s, true}, {"HTTP 429: slow down", 30min, true}};
  for (const auto& s : steps) {
    std::vector<std::string> notices;
    std::lock_guard lock(store.mutex);
    EXPECT_EQ(cloneResultLocked(store, "inworld", "inworld|npc:a", s.error, notices), s.quiet);
    EXPECT_EQ(store.pausedUntil["inworld"] - clock.now(), s.pause) << s.error;
  }
  // A success ends the run: the next rate limit is the first again, and announced.
  std::vector<std::string> notices;
  std::lock_guard lock(store.mutex);
  EXPECT_FALSE(cloneResultLocked(store, "inworld", "inworld|npc:a", "", notices));
  EXPECT_FALSE(cloneResultLocked(store, "inworld", "inworld|npc:b", "HTTP 429: try again in 5 seconds", notices));
  EXPECT_EQ(store.pausedUntil["inworld"] - clock.now(), 10s);
}

TEST_F(Clones, ThePlanLimitStopsClonesForTheRunWithOneNotice) {
  server.setScript({{"voice_slots", 1}});
  ASSERT_TRUE(clone("npc:first"));
  advance(40s);
  auto full = clone("npc:second");
  ASSERT_FALSE(full);
  EXPECT_NE(full.error().message.find("maximum number of custom voices"), std::string::npos) << full.error().message;
  advance(10min);
  auto gated = clone("npc:third");
  ASSERT_FALSE(gated);
  EXPECT_EQ(gated.error().message, "inworld: the plan's custom voice limit is reached (no new clones this session)");
  EXPECT_EQ(requestsOf("inworld_clone").size(), 2u);
  auto system = feedOf("system");
  ASSERT_EQ(system.size(), 1u);  // the limit's notice, not the failure
  EXPECT_TRUE(system[0].starts_with("inworld: your plan's custom voice limit is reached.")) << system[0];
}

TEST_F(Clones, TwoCallersOfOneKeyShareOneServiceCall) {
  server.addRule({{"api", "inworld_clone"}, {"delay_ms", 400}, {"voice_id", "shared-voice"}});
  auto first = std::async(std::launch::async, [&] { return clone("game:1A2B3C4D"); });
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    std::lock_guard lock(cloneStore().mutex);
    return cloneStore().inFlight.contains("inworld|game:1A2B3C4D");
  }));
  auto second = std::async(std::launch::async, [&] { return clone("game:1A2B3C4D"); });
  auto a = first.get(), b = second.get();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, "shared-voice");
  EXPECT_EQ(*b, "shared-voice");
  EXPECT_EQ(requestsOf("inworld_clone").size(), 1u);
  // Inworld looks for the set's own voice on the account before it clones.
  ASSERT_GE(requestsOf("inworld_voices").size(), 2u);
  auto body = requestsOf("inworld_clone")[0].json();
  EXPECT_EQ(body["displayName"], "Corvane_voice_clone_1a2b3c4d_en_us");
}

TEST_F(Clones, TheTableShowsErrorsInPlaceOfIdsAndTheFilesAreSorted) {
  server.addRule({{"api", "elevenlabs_clone"}, {"status", 400}, {"reply", "bad audio"}, {"times", 1}});
  ASSERT_TRUE(clone("npc:b"));
  advance(40s);
  ASSERT_FALSE(clone("npc:a", "elevenlabs"));
  advance(40s);
  ASSERT_TRUE(clone("npc:c", "elevenlabs"));
  auto table = cloneTable();
  EXPECT_EQ(table["inworld|npc:b"], "cloned-voice-1");
  EXPECT_TRUE(table["elevenlabs|npc:a"].starts_with("ERROR: HTTP 400")) << table["elevenlabs|npc:a"];
  EXPECT_EQ(table["elevenlabs|npc:c"], "cloned-voice-1");

  std::string clones = corvane::test::readFile(folder / "voices" / "clones.json");
  EXPECT_EQ(clones, "{\n  \"elevenlabs|npc:c\": \"cloned-voice-1\",\n  \"inworld|npc:b\": \"cloned-voice-1\"\n}");
  test::Ran times = test::run("python3", {"-c", "import json,sys; t=json.load(open(sys.argv[1])); print(sorted(t))",
                                          (folder / "voices" / "clone_times.json").string()});
  EXPECT_EQ(times.output, "['elevenlabs|npc:c', 'inworld|npc:b']\n");
  EXPECT_FALSE(fs::exists(folder / "voices" / "clones.json.tmp"));

  forgetClone("inworld", "npc:b");
  forgetClone("elevenlabs", "npc:a");
  EXPECT_EQ(cloneTable().size(), 1u);
  EXPECT_EQ(corvane::test::readFile(folder / "voices" / "clones.json"),
            "{\n  \"elevenlabs|npc:c\": \"cloned-voice-1\"\n}");
}

TEST_F(Clones, AnUnreadableStoreIsKeptAsideAndNotReplacedByAnEmptyOne) {
  corvane::test::writeFile(folder / "voices" / "clones.json", "{\"inworld|npc:x\": \"kept\"");  // cut short
  corvane::test::writeFile(folder / "voices" / "clone_times.json", "{\"inworld|npc:x\": 12}");  // not a time
  loadVoiceClones();
  EXPECT_TRUE(cloneTable().empty());
  auto kept = corvane::test::filesNamed(folder / "voices", "clones.bad-", ".json");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(corvane::test::readFile(kept[0]), "{\"inworld|npc:x\": \"kept\"");
  EXPECT_EQ(corvane::test::filesNamed(folder / "voices", "clone_times.bad-", ".json").size(), 1u);
  EXPECT_TRUE(fs::exists(folder / "voices" / "README.txt"));
  EXPECT_TRUE(fs::is_directory(folder / "voices" / "game"));
}

TEST_F(Clones, APersonsCloneIsMadeInTheBackgroundAndDroppedWhenItSoundsLikeTheOtherSex) {
  npcs::NPC rosa = test::person("npc:rosa", "Rosa", false, 30, "warm and quick");
  test::makeSpeech(folder / "voices" / "npc" / "npc_rosa.wav", "en+f3",
                   "I have been selling flowers on this corner since before you were born, honey.");
  EXPECT_EQ(clonedVoiceReady("inworld", rosa), "");  // never waits: the clone is made beside the line
  // The clone's table entry comes first, its library entry just after.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    if (cloneTable()["inworld|npc:npc:rosa"].empty()) return false;
    LibraryLock lib;
    return !lib->voices.empty();
  }));
  EXPECT_EQ(clonedVoiceReady("inworld", rosa), "cloned-voice-1");
  {
    LibraryLock lib;
    ASSERT_EQ(lib->voices.size(), 1u);
    EXPECT_EQ(lib->voices[0].Kind, "cloned");
    EXPECT_EQ(lib->voices[0].Prompt, "cloned from the game voice of Rosa");
    EXPECT_EQ(lib->voices[0].Samples,
              (std::vector<std::string>{(folder / "voices" / "npc" / "npc_rosa.wav").string()}));
  }

  // A man given a woman's recording loses his clone (the recording stays: it is the user's).
  npcs::NPC tony = test::person("npc:tony", "Tony", true, 50, "");
  fs::copy_file(folder / "voices" / "npc" / "npc_rosa.wav", folder / "voices" / "npc" / "npc_tony.wav");
  {
    std::lock_guard lock(cloneStore().mutex);
    cloneStore().table["inworld|npc:npc:tony"] = "tony-voice";
  }
  EXPECT_EQ(clonedVoiceReady("inworld", tony), "");
  EXPECT_EQ(cloneTable().count("inworld|npc:npc:tony"), 0u);
  EXPECT_TRUE(fs::exists(folder / "voices" / "npc" / "npc_tony.wav"));
  bool logged = false;
  for (const auto& line : recentLog())
    logged |=
        line.find("voice clone for Tony (npc:npc:tony) dropped: its samples sound like a woman") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace corvane::voices
