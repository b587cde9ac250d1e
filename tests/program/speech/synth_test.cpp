// The synthesis dispatch: which voice a person's line is spoken with, the first-voice memory, the
// retries (without the tone, the rescue of a refused library voice), and the one call record per engine
// call. The engines are the model test server's; voice identity's answers come from small stand-ins of
// the voices' port, each answering only what its test decides.
#include "program/speech/synth.h"

#include <atomic>

#include <fmt/format.h>

#include "program/base/log.h"
#include "program/base/port.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "program/speech/voices_port.h"
#include "tests/program/speech/synth_fixture.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/wait.h"

namespace corvane::speech {
namespace {

// Adds one known person to the provider fixture and gives tests three ways to watch a line: the
// requests that reached the server, the first voice kept in the person store, and the session log
// lines.
class Synthesis : public test::SynthFixture {
 protected:
  void SetUp() override {
    SynthFixture::SetUp();
    person.Key = "pc:rosa";
    person.ID = "AAAABBBBCCCCDDDDEEEEFFFF00001111";
    person.Name = "Rosa";
    // Formatted as eight uppercase hex digits this is 1234ABCD, the key under which the override
    // test enters this person's voice.
    person.GameVoice = 0x1234ABCD;
    put(person);
    // The writer captures the fixture and may be called from a thread other than the test's, so
    // each line is appended under logMutex.
    sessionLogWriter().set([this](std::string_view kind, std::string_view text) {
      std::lock_guard lock(logMutex);
      sessionLines.emplace_back(std::string(kind) + ": " + std::string(text));
    });
  }
  // Detaches the writer while its targets still exist: this class's members are destroyed before
  // the base's program, so a line logged during the program's shutdown would otherwise be written
  // into a dead vector.
  void TearDown() override { sessionLogWriter().set(nullptr); }

  // Stores a copy under the person's key, replacing the earlier record. A later change to the
  // fixture's own person does not reach the store until it is put again.
  void put(const npcs::NPC& npc) {
    std::lock_guard lock(npcs::storeMutex());
    npcs::storeMaps().records[npc.Key] = std::make_shared<npcs::NPC>(npc);
  }
  // Reads the store rather than the fixture's person, because synthesis records or clears the
  // first voice there and the test's copy keeps its old value.
  std::string storedFirstVoice() { return npcs::npcSnapshot(person.Key).FirstVoice; }
  // A snapshot in which the person's ped stands near the player, fighting or calm.
  void personInWorld(bool fighting) {
    handleGameLine(corvane::test::SnapshotLine()
                       .player(corvane::test::SnapPlayer().at(0, 0, 0))
                       .person(corvane::test::SnapPerson(person.ID).at(2, 0, 0).human().hp(150).combat(fighting))
                       .line());
  }
  // The voice each speech request of the server named, in order.
  std::vector<std::string> voicesSent() {
    // Engines name the voice in different places: a voiceId field, a voice field, or the path
    // segment after the 16 characters of /text-to-speech/. A path ending in /text-to-speech/v123
    // gives v123: without a further slash the computed length is huge, and substr stops at the
    // end. A request naming no voice adds nothing, so the list can be shorter than the requests.
    std::vector<std::string> out;
    for (const auto& r : server.requests()) {
      Json body = r.json();
      if (body.contains("voiceId")) out.push_back(body["voiceId"]);
      else if (body.contains("voice")) out.push_back(body["voice"]);
      else if (r.path.find("/text-to-speech/") != std::string::npos)
        out.push_back(r.path.substr(
            r.path.find("/text-to-speech/") + 16,
            r.path.find('/', r.path.find("/text-to-speech/") + 16) - r.path.find("/text-to-speech/") - 16));
    }
    return out;
  }

  npcs::NPC person;
  std::mutex logMutex;  // guards sessionLines
  std::vector<std::string> sessionLines;
};

// The voices of one case of the table: their designed, cloned and interim voices and a running design.
class CaseVoices final : public VoicesPort {
 public:
  CaseVoices(std::string designed, std::string cloned, std::string interim, bool busy, std::string waited)
      : designed_(std::move(designed)),
        cloned_(std::move(cloned)),
        interim_(std::move(interim)),
        busy_(busy),
        waited_(std::move(waited)) {}
  std::string designedVoiceReady(const std::string&, const npcs::NPC&) override { return designed_; }
  // Notes that it was called at all, which lets a case tell a clone that was looked up and lost
  // from one that was never looked up.
  std::string clonedVoiceReady(const std::string& engineName, const npcs::NPC& npc) override {
    EXPECT_EQ(engineName, "inworld");
    EXPECT_EQ(npc.Key, "pc:rosa");
    cloneAsked = true;
    return cloned_;
  }
  std::string interimVoice(const std::string&, const npcs::NPC&) override { return interim_; }
  bool designBusy(const std::string&, const npcs::NPC&) override { return busy_; }
  // Returns at once, so no case really waits; the expectation pins the limit the dispatch passes,
  // 7000 ms, whenever it decides to wait.
  std::string waitDesigned(const std::string&, std::chrono::milliseconds limit, const npcs::NPC&) override {
    EXPECT_EQ(limit, std::chrono::milliseconds(7000));
    return waited_;
  }
  std::atomic<bool> cloneAsked = false;

 private:
  const std::string designed_, cloned_, interim_;
  const bool busy_;
  const std::string waited_;
};

// Each case sets the design and cloning switches, installs fresh voices and speaks one line, then
// checks the single voice sent. With design first and a design running, a calm line gets
// late-design and never looks for a clone; the same case with an urgent line skips the wait and
// takes the clone.
TEST_F(Synthesis, DesignedClonedAndInterimVoicesByTheSettings) {
  struct Case {
    const char* name;
    const char* designed;
    const char* cloned;
    const char* interim;
    bool designFirst;
    bool cloning;
    bool busy;           // a design is running
    const char* waited;  // what the wait for it brings
    bool urgent;
    const char* expected;
    // Whether the clone lookup must have happened, which also fixes the order: a ready design
    // under design-first ends the search before it.
    bool cloneAsked;
  } cases[] = {
      {"designed first", "designed", "cloned", "", true, true, false, "", false, "designed", false},
      {"clone first when design is not first", "designed", "cloned", "", false, true, false, "", false, "cloned", true},
      {"designed when clone first but none", "designed", "", "", false, true, false, "", false, "designed", true},
      {"clone when nothing designed", "", "cloned", "", true, true, false, "", false, "cloned", true},
      {"no clones when cloning is off", "", "cloned", "", true, false, false, "", false, "Ashley", false},
      {"interim when neither", "", "", "interim", true, true, false, "", false, "interim", true},
      {"interim loses to a clone", "", "cloned", "interim", true, true, false, "", false, "cloned", true},
      {"waits for a running design", "", "cloned", "", true, true, true, "late-design", false, "late-design", false},
      {"an urgent line does not wait", "", "cloned", "", true, true, true, "late-design", true, "cloned", true},
      {"the handed-in voice otherwise", "", "", "", true, true, false, "", false, "Ashley", true},
  };
  engine("inworld");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    updateConfig([&](Config& config) {
      config.VoiceDesignFirst = c.designFirst;
      config.VoiceCloning = c.cloning;
      // With the memory on, the voice of one case could be remembered and answer for the next,
      // hiding the choice under test.
      config.KeepFirstVoice = false;
    });
    auto voices = std::make_shared<CaseVoices>(c.designed, c.cloned, c.interim, c.busy, c.waited);
    portOf<VoicesPort>().replace(voices);
    // Urgency is not an argument of the synthesis call: it comes from the world, where a person in
    // combat makes the line urgent.
    personInWorld(c.urgent);
    server.clearRequests();
    auto audio = synthesizeNPC(person, "Evening.", "Ashley", "");
    ASSERT_TRUE(audio) << audio.error().message;
    // Comparing the whole list also proves that exactly one request was made, with no failed try
    // before it.
    EXPECT_EQ(voicesSent(), std::vector<std::string>{c.expected});
    EXPECT_EQ(bool(voices->cloneAsked), c.cloneAsked);
  }
}

// Voices that want a sample of every person, and count the asks for the person's ped.
class SampleWanted final : public VoicesPort {
 public:
  explicit SampleWanted(std::string ped) : ped_(std::move(ped)) {}
  bool needsSample(const npcs::NPC&) override { return true; }
  // Checks that the sample is asked for the ped's id, not for the store key pc:rosa.
  void requestSample(const std::string& ped, const npcs::NPC&) override {
    EXPECT_EQ(ped, ped_);
    ++samples;
  }
  // Atomic because the request can arrive from the program's background pool while the test polls
  // the count.
  std::atomic<int> samples = 0;

 private:
  const std::string ped_;
};

// The stored form is engine|voice. For openai|Broken the server refuses Broken, the line is spoken
// again with the handed-in ash, and the record ends up cleared: the replacement is not remembered
// by that same line. A voice stored for another engine is passed over but left in place.
TEST_F(Synthesis, TheFirstVoiceIsKeptUsedAndForgottenWhenItFails) {
  struct Case {
    const char* name;
    const char* engine;
    const char* stored;  // FirstVoice before the line
    bool brokenFirst;    // the engine refuses the first voice
    std::vector<std::string> sent;
    const char* storedAfter;
    bool sampleAsked;
  } cases[] = {
      {"used and nothing else asked", "openai", "openai|onyx", false, {"onyx"}, "openai|onyx", false},
      {"empty voice part is ignored", "openai", "openai|", false, {"ash"}, "openai|", true},
      {"another engine's is ignored and kept", "openai", "inworld|Sarah", false, {"ash"}, "inworld|Sarah", true},
      {"the first line remembers", "openai", "", false, {"ash"}, "openai|ash", true},
      {"a failing one is forgotten", "openai", "openai|Broken", true, {"Broken", "ash"}, "", true},
  };
  auto voices = std::make_shared<SampleWanted>(person.ID);
  portOf<VoicesPort>().replace(voices);
  std::atomic<int>& samples = voices->samples;
  personInWorld(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine(c.engine);
    // The rule matches only requests that contain Broken, so it can be set for every case and
    // affects just the last.
    server.setScript({{"rules", Json::array({{{"match", "Broken"}, {"status", 500}, {"reply", "no such voice"}}})}});
    server.clearRequests();
    // The person handed to synthesis and the stored record must agree before the line, since the
    // case describes both by one value.
    person.FirstVoice = c.stored;
    put(person);
    samples = 0;
    auto audio = synthesizeNPC(person, "Evening.", "ash", "");
    ASSERT_TRUE(audio) << audio.error().message;
    EXPECT_EQ(voicesSent(), c.sent);
    EXPECT_EQ(storedFirstVoice(), c.storedAfter);
    if (c.sampleAsked) {
      EXPECT_TRUE(corvane::test::waitUntil([&] { return samples > 0; }));
    } else {
      // A count of zero proves nothing while work is pending, so the check waits until the pool
      // has neither running nor queued tasks.
      auto& pool = Program::current().background();
      EXPECT_TRUE(corvane::test::waitUntil([&] { return pool.running() == 0 && pool.queued() == 0; }));
      EXPECT_EQ(samples, 0);
    }
  }
  std::lock_guard lock(logMutex);
  // Counts over all five cases, so it also shows that the passed-over and successful first voices
  // log no failure.
  EXPECT_EQ(std::count_if(sessionLines.begin(), sessionLines.end(),
                          [](const std::string& line) {
                            return line.starts_with("voice: Rosa: their first voice failed (HTTP 500: ") &&
                                   line.find("no such voice") != std::string::npos &&
                                   line.ends_with("): picking again");
                          }),
            1);
}

// Both rivals are present, a ready design and a remembered voice for the current engine, yet the
// handed-in Theodore is sent and the remembered voice stays as it was.
TEST_F(Synthesis, AVoiceOverrideIsNeitherReplacedNorRemembered) {
  engine("inworld");
  updateConfig([](Config& c) { c.VoiceOverrides["1234ABCD"] = "Theodore"; });
  ASSERT_TRUE(hasVoiceOverride(person));
  struct Designed final : VoicesPort {
    std::string designedVoiceReady(const std::string&, const npcs::NPC&) override { return "designed"; }
  };
  portOf<VoicesPort>().replace(std::make_shared<Designed>());
  person.FirstVoice = "inworld|Sarah";
  put(person);
  auto audio = synthesizeNPC(person, "Evening.", "Theodore", "");
  ASSERT_TRUE(audio);
  EXPECT_EQ(voicesSent(), std::vector<std::string>{"Theodore"});
  EXPECT_EQ(storedFirstVoice(), "inworld|Sarah");

  // The key must be the full eight digits: 0xABC is found as 00000ABC and not as abc. A game voice
  // of 0 has no override even if its key is listed, nor does an entry with an empty value.
  struct Case {
    std::int64_t gameVoice;
    const char* key;
    const char* value;
    bool overridden;
  } cases[] = {{0, "00000000", "x", false},
               {0x1234ABCD, "1234ABCD", "", false},
               {0x71234ABCD, "1234ABCD", "v", true},  // only the low 32 bits count
               {0xABC, "00000ABC", "v", true},
               {0xABC, "abc", "v", false}};
  for (const auto& c : cases) {
    // Assigns the whole map, so the entry of an earlier case cannot satisfy a later one.
    updateConfig([&](Config& config) { config.VoiceOverrides = {{c.key, c.value}}; });
    npcs::NPC n;
    n.GameVoice = c.gameVoice;
    EXPECT_EQ(hasVoiceOverride(n), c.overridden) << c.key;
  }
}

TEST_F(Synthesis, AToneRefusedWithA4xxIsRetriedOnceWithoutItAndBothAreRecorded) {
  engine("inworld");
  // Only a request carrying the tone tag is refused, so the retry can succeed solely by leaving
  // the tag out.
  server.setScript({{"rules", Json::array({{{"match", R"(\[angry\])"}, {"status", 400}, {"reply", "bad tag"}}})}});
  auto audio = synthesizeTone("Back off.", "Dennis", "angry");
  ASSERT_TRUE(audio) << audio.error().message;
  auto calls = ttsCalls();
  ASSERT_EQ(calls.size(), 2u);
  // The record writes the tone in round brackets, while the request matched above carries it in
  // square ones.
  EXPECT_EQ(calls[0].Input, "(angry) Back off.");
  EXPECT_TRUE(calls[0].Error.starts_with("HTTP 400: ")) << calls[0].Error;
  EXPECT_EQ(calls[1].Input, "Back off.");
  EXPECT_EQ(calls[1].Error, "");
  EXPECT_EQ(calls[1].Status, 200);
  EXPECT_EQ(calls[1].Response, fmt::format("{:.1f} s of audio", audio->duration()));
  for (const auto& call : calls) {
    EXPECT_EQ(call.Kind, "tts");
    EXPECT_EQ(call.Role, "tts");
    EXPECT_EQ(call.Provider, "inworld");
    EXPECT_EQ(call.Model, "inworld-tts-2-flash / Dennis");
  }

  // A 429 is retried without the tone like other 4xx answers, a 500 is not, and with tone voices
  // off there is only the one attempt even on a 400.
  struct Case {
    int status;
    bool toneVoices;
    std::size_t records;
  } cases[] = {{429, true, 2}, {500, true, 1}, {400, false, 1}};
  for (const auto& c : cases) {
    updateConfig([&](Config& config) { config.ToneVoices = c.toneVoices; });
    // Without a match the rule applies to every request, so the retry fails too and the number of
    // records equals the number of attempts.
    server.setScript({{"rules", Json::array({{{"status", c.status}}})}});
    // The call log keeps growing through the test, so each case counts only what it added.
    std::size_t before = ttsCalls().size();
    EXPECT_FALSE(synthesizeTone("Back off.", "Dennis", "angry"));
    EXPECT_EQ(ttsCalls().size() - before, c.records) << c.status;
  }
}

// Voices that hand out the library voice "lib-voice" for now, count a 403 as its refusal and offer the
// rescue of the case.
class Rescuing final : public VoicesPort {
 public:
  explicit Rescuing(std::string rescue) : rescue_(std::move(rescue)) {}
  bool isLibraryVoice(const std::string& voice) override { return voice.starts_with("lib-"); }
  bool voiceRefused(const std::string& error) override { return error.find("HTTP 403") != std::string::npos; }
  std::string interimVoice(const std::string&, const npcs::NPC&) override { return "lib-voice"; }
  // The dispatch must ask about the voice that was refused, not the one handed in by the caller.
  std::string rescueVoice(const std::string& voice) override {
    EXPECT_EQ(voice, "lib-voice");
    return rescue_;
  }

 private:
  const std::string rescue_;
};

// The 403 first counts as a refused tone and costs a second try with the same voice; only then is
// the rescue asked. A rescue of own-copy is used for the third request, and when none is offered
// the handed-in Dennis is.
TEST_F(Synthesis, ARefusedLibraryVoiceIsRescuedOnce) {
  engine("inworld");
  // Keeps the voice that succeeded in the first case from being remembered and used in the second.
  updateConfig([](Config& c) { c.KeepFirstVoice = false; });
  server.setScript({{"rules", Json::array({{{"match", "lib-voice"}, {"status", 403}}})}});
  struct Case {
    const char* rescue;
    const char* second;
  } cases[] = {{"own-copy", "own-copy"}, {"", "Dennis"}};
  for (const auto& c : cases) {
    portOf<VoicesPort>().replace(std::make_shared<Rescuing>(c.rescue));
    server.clearRequests();
    auto audio = synthesizeNPC(person, "Evening.", "Dennis", "");
    ASSERT_TRUE(audio) << audio.error().message;
    EXPECT_EQ(voicesSent(), (std::vector<std::string>{"lib-voice", "lib-voice", c.second}));  // with and without tone
  }
}

// A call is recorded under the engine's provider even if it fails without reaching a server. The
// first four engines record model / voice, Piper and Pocket-TTS the voice alone, and Qwen3-TTS
// drops the qref: prefix.
TEST_F(Synthesis, EachEngineIsRecordedWithItsProviderAndModel) {
  // Set explicitly so that the expected model name does not depend on the default.
  updateConfig([](Config& c) { c.ElevenlabsModel = "eleven_flash_v2_5"; });
  struct Case {
    const char* engine;
    const char* voice;
    const char* provider;
    const char* model;
    const char* error;  // nullptr: audio
  } cases[] = {
      {"openai", "onyx", "openai", "gpt-4o-mini-tts / onyx", nullptr},
      {"gemini", "Kore", "gemini_tts", "gemini-3.8-flash-tts / Kore", nullptr},
      {"inworld", "Sarah", "inworld", "inworld-tts-2-flash / Sarah", nullptr},
      {"elevenlabs", "v123", "elevenlabs", "eleven_flash_v2_5 / v123", nullptr},
      // Piper is not installed under the test's folder, and Qwen3-TTS has no recording of Rosa.
      {"piper", "en_US-amy", "piper", "en_US-amy",
       "Piper isn't installed: dashboard > LLM Roles & Providers > Text-to-speech > Install Piper"},
      {"qwen3tts", "qref:rosa", "qwen3tts", "Qwen/Qwen3-TTS-12Hz-0.6B-Base / rosa", "no reference recording for rosa"},
      {"pockettts", "pt:1", "pockettts", "pt:1",
       R"(Pocket-TTS HTTP 404: {"error":{"message":"model test server: nothing at /speak","type":"model_server_error","code":404}})"},
  };
  // Pocket-TTS's server is the model test server, which has no speech of its own to give.
  updateConfig([&](Config& c) { c.PocketttsPort = server.port(); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine);
    engine(c.engine);
    std::size_t before = ttsCalls().size();
    auto audio = synthesizeT("Evening.", c.voice, "", false);
    auto calls = ttsCalls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().Provider, c.provider);
    EXPECT_EQ(calls.back().Model, c.model);
    EXPECT_EQ(calls.back().Input, "Evening.");
    if (c.error) {
      ASSERT_FALSE(audio);
      // The caller and the call log must get the same error text, so a failure heard of in one can
      // be found in the other.
      EXPECT_EQ(audio.error().message, c.error);
      EXPECT_EQ(calls.back().Error, c.error);
    } else {
      ASSERT_TRUE(audio) << audio.error().message;
      EXPECT_GT(audio->duration(), 0.3);
    }
  }
  // An unknown engine, and "off", make nothing and record nothing.
  for (const char* name : {"off", "banana", ""}) {
    engine(name);
    std::size_t before = ttsCalls().size();
    auto audio = synthesizeTone("Evening.", "x", "angry");
    // This is a success holding no samples, not an error, so callers have to look at the data
    // before playing it.
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->Data.empty());
    EXPECT_EQ(ttsCalls().size(), before);
  }
}

// The openai engine's pool follows the configured provider, so kokoro and openai give different
// voices for the same engine.
TEST_F(Synthesis, PoolsAndKeys) {
  struct Case {
    const char* engine;
    const char* provider;
    bool male;
    std::size_t size;
    const char* first;
  } cases[] = {{"openai", "kokoro", true, 8, "am_adam"},
               {"openai", "kokoro", false, 8, "af_bella"},
               {"openai", "openai", true, 6, "ash"},
               {"openai", "openai", false, 5, "coral"},
               {"inworld", "inworld", true, 10, "Dennis"},
               {"elevenlabs", "", false, 4, "21m00Tcm4TlvDq8ikWAM"},
               {"gemini", "", true, 16, "Puck"}};
  for (const auto& c : cases) {
    updateConfig([&](Config& config) {
      config.TTSEngine = c.engine;
      config.TTSProvider = c.provider;
    });
    auto pool = defaultVoicePool(c.male);
    // Stops the test on a wrong size, because front() on an empty pool is undefined.
    ASSERT_EQ(pool.size(), c.size) << c.engine << " " << c.provider;
    EXPECT_EQ(pool.front(), c.first);
  }
  EXPECT_EQ(defaultVoicePoolFor("windows", true), std::vector<std::string>{""});
  // Takes the engine as an argument: the configuration still names gemini from the last case, yet
  // the Inworld pool is returned.
  EXPECT_EQ(defaultVoicePoolFor("inworld", false).front(), "Ashley");

  // Clears the key on the provider entry so that the separate ElevenLabs setting is the one left
  // to answer; Inworld keeps its provider key and is read from there.
  updateConfig([](Config& c) {
    for (auto& p : c.Providers)
      if (p.ID == "elevenlabs") p.APIKey.clear();
    c.ElevenlabsKey = "from-config-0001";
  });
  EXPECT_EQ(ttsKey("elevenlabs"), "from-config-0001");
  EXPECT_EQ(ttsKey("inworld"), "aW53b3JsZC1rZXk=");
  EXPECT_EQ(ttsKey("nowhere"), "");
}

}  // namespace
}  // namespace corvane::speech
