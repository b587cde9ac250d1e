// What the pipe's message task pays for each game line a person starts and ends (the harvest's two
// handlers, which never wait on audio work), and the dashboard's reference-voice table over 300 game
// voices of 10 clips each.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>

#include "platform/files.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/npcs/npc.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/speech/wav.h"
#include "program/voices/harvest.h"
#include "program/voices/install.h"
#include "program/voices/library.h"
#include "program/voices/sample_table.h"
#include "tests/support/temp_folder.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;

struct Bench {
  Bench() {
    program.setFolder(folder.path());
    loadConfig(folder.path());
    install(program);
    updateConfig([](Config& c) { c.STTProvider = ""; });
  }
  test::TempFolder folder{"game-voices-bench"};
  Program program;
};

// A known person whose voice folder holds its ten clips: the line is clean but not saved.
std::string knownPerson() {
  npcs::NPC npc;
  npc.Key = "npc:bench";
  npc.ID = "0000000000000001000000000000000A";
  npc.Name = "Bench";
  npc.Male = true;
  npcs::ensureIdentity(npc);
  const fs::path voice = voicesFolder() / "game" / npcs::voiceHash(npc.GameVoice);
  fs::create_directories(voice);
  for (int i = 0; i < 10; ++i)
    (void)platform::writeFileAtomic(voice / fmt::format("harvest-{}.wav", i), std::string(48044, '\0'));
  std::lock_guard lock(npcs::storeMutex());
  npcs::storeMaps().records[npc.Key] = std::make_shared<npcs::NPC>(npc);
  npcs::storeMaps().ids[npc.ID] = npc.Key;
  return npc.ID;
}

void harvestStartOnly(benchmark::State& state) {
  Bench bench;
  const std::string id = knownPerson();
  for (auto _ : state) harvestStart(id, false);
}
BENCHMARK(harvestStartOnly);

void harvestStartAndEnd(benchmark::State& state) {
  Bench bench;
  const std::string id = knownPerson();
  for (auto _ : state) {
    harvestStart(id, false);
    harvestEnd(id);
  }
}
BENCHMARK(harvestStartAndEnd);

void voiceSampleTable300(benchmark::State& state) {
  Bench bench;
  speech::PCM clip{24000, std::vector<std::int16_t>(24000, 1000), {}};
  const std::string wav = speech::makeWAV(clip);
  for (int v = 0; v < 300; ++v) {
    const fs::path voice = voicesFolder() / "game" / fmt::format("{:08X}", 0x10000 + v);
    fs::create_directories(voice);
    for (int i = 0; i < 10; ++i) (void)platform::writeFileAtomic(voice / fmt::format("harvest-{}.wav", i), wav);
  }
  for (auto _ : state) benchmark::DoNotOptimize(voiceSampleTable());
}
BENCHMARK(voiceSampleTable300)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::voices
