// What the NPC store gets from the voices and the speech engines under them: its voice picks, the voice
// table's own voices and recordings, and the guard that keeps the dead and the knocked-out from the model.
#include "program/voices/for_npcs.h"

#include <algorithm>
#include <cstdio>

#include "program/ai/llm.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/voices/library.h"
#include "tests/program/voices/voices_fixture.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::VoicesTest;

class ForTheStore : public VoicesTest {};

// An entity id as the game link writes them; the store keys ambient people by it.
std::string entity(int n) {
  char b[40];
  std::snprintf(b, sizeof b, "%032d", n);
  return b;
}

TEST_F(ForTheStore, TheStoresVoicePicksComeFromTheEnginesPools) {
  const std::vector<std::string> openaiMen{"ash", "onyx", "echo", "ballad", "verse", "fable"};
  const std::vector<std::string> kokoroWomen{"af_bella", "af_nicole", "af_sarah", "af_sky",
                                             "af_nova",  "af_river",  "bf_emma",  "bf_isabella"};
  struct Case {
    const char* name;
    const char* engine;
    const char* provider;
    bool male;
    std::vector<std::string> geminiMen;
    const char* override;
    std::vector<std::string> oneOf;
  } cases[] = {
      {"Gemini's configured men, a name it lacks dropped", "gemini", "openai", true, {"Nobody", "Puck"}, "", {"Puck"}},
      {"Gemini refuses an override it lacks", "gemini", "openai", true, {"Puck"}, "special", {"Puck"}},
      {"Gemini keeps an override it has", "gemini", "openai", true, {"Puck"}, "voice_abc", {"voice_abc"}},
      {"the engine's own men when the settings name none", "openai", "openai", true, {}, "", openaiMen},
      {"the local provider's own women", "openai", "kokoro", false, {}, "", kokoroWomen},
  };
  for (const auto& c : cases) {
    updateConfig([&](Config& config) {
      config.TTSEngine = c.engine;
      config.TTSProvider = c.provider;
      config.GeminiMaleVoices = c.geminiMen;
      config.MaleVoices.clear();
      config.FemaleVoices.clear();
      config.VoiceOverrides.clear();
      if (*c.override) config.VoiceOverrides["00ABCDEF"] = c.override;
    });
    npcs::NPC n;
    n.Key = "k1";
    n.Male = c.male;
    n.GameVoice = 0x00ABCDEF;
    const std::string voice = npcs::voiceFor(n);
    EXPECT_NE(std::find(c.oneOf.begin(), c.oneOf.end(), voice), c.oneOf.end()) << c.name << ": " << voice;
  }
}

// A row of the voice table is one game voice: how many of its people have a voice of their own (a design
// of theirs here), and when the first of its recordings was made.
TEST_F(ForTheStore, TheVoiceTableCountsOwnVoicesAndTheFirstRecording) {
  updateConfig([](Config& c) {
    c.VoiceDesign = true;
    c.VoiceDesignFirst = true;
  });
  npcs::NPC rosa = test::person("npc:rosa", "Rosa", false, 30, "warm and slow");
  npcs::NPC lena = test::person("npc:lena", "Lena", false, 40, "dry");
  rosa.GameVoice = lena.GameVoice = 0x00C0FFEE;
  test::store(rosa);
  test::store(lena);
  {
    LibraryLock lib;
    lib->assign["inworld|npc:rosa"] = VoiceAssign{"rosa-designed", 1, "Rosa", timeNow()};
  }
  const fs::path recordings = folder / "voices" / "game" / "00C0FFEE";
  fs::create_directories(recordings);
  const std::chrono::sys_seconds first{std::chrono::seconds{1'700'000'000}};
  for (auto [name, at] : {std::pair{"harvest-1.wav", first + 1h}, std::pair{"harvest-2.wav", first}}) {
    corvane::test::writeFile(recordings / name, "RIFF");
    fs::last_write_time(recordings / name, std::chrono::file_clock::from_sys(at));
  }
  const auto rows = npcs::voiceTable();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Hash, "00C0FFEE");
  EXPECT_EQ(rows[0].Peds, 2);
  EXPECT_EQ(rows[0].Own, 1);
  EXPECT_EQ(rows[0].RecordedAt, Time(SystemTime(first)));
}

// Every model call for a person asks first whether they can speak: the dead, by their record or the
// snapshot, and the knocked-out make no call.
TEST_F(ForTheStore, TheChatClientMakesNoCallForTheDeadOrTheKnockedOut) {
  struct Case {
    const char* name;
    bool deceased, dead, down, called;
  } cases[] = {
      {"Recorded Ray", true, false, false, false},
      {"Dead Dan", false, true, false, false},
      {"Down Dora", false, false, true, false},
      {"Fine Fay", false, false, false, true},
  };
  auto world = std::make_shared<Snapshot>();
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    npcs::NPC npc;
    npc.ID = npc.Key = entity(i + 1);
    npc.Name = cases[i].name;
    npc.Deceased = cases[i].deceased;
    test::store(npc);
    Ped ped;
    ped.ID = npc.ID;
    ped.Human = true;
    ped.X = 3.0 + i;
    ped.Dead = cases[i].dead;
    ped.Down = cases[i].down;
    world->Peds.push_back(ped);
  }
  publishSnapshot(world);
  const std::vector<ai::Msg> prompt = {ai::Msg{"user", "Say hi.", false}};
  const ai::ChatParams params{"default", "local", "m", 0, 0, 0};
  for (const auto& c : cases) {
    const std::size_t before = requestsOf("chat").size();
    auto reply = ai::chatWith(params, prompt, c.name);
    EXPECT_EQ(reply.has_value(), c.called) << c.name;
    EXPECT_EQ(requestsOf("chat").size(), before + (c.called ? 1 : 0)) << c.name;
    if (!c.called && !reply) {
      EXPECT_EQ(reply.error().message, std::string(c.name) + " is dead or unconscious: no AI call");
    }
  }
}

}  // namespace
}  // namespace corvane::voices
