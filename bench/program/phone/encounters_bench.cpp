// One pass of the encounter task over 500 contacts with 5,000 people in the snapshot (target 2 ms): every
// tenth contact beside the player, the rest elsewhere in the world.
#include <benchmark/benchmark.h>

#include <memory>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/phone/encounters.h"
#include "program/phone/install.h"
#include "program/phone/store.h"
#include "tests/support/temp_folder.h"

namespace corvane::phone {
namespace {

std::string entityOf(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'E') + digits;
}

struct Fixture {
  test::TempFolder folder{"encounterbench"};
  Snapshot world;
  Fixture() {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    install(Program::current());
    loadChain();
    world.MS = 1;
    for (int i = 0; i < 5000; ++i) {
      Ped ped;
      ped.ID = entityOf(i);
      ped.X = i % 10 == 0 && i < 5000 ? 3.0 : 100.0 + i;
      ped.Human = true;
      world.Peds.push_back(ped);
    }
    {
      std::lock_guard lock(npcs::storeMutex());
      for (int i = 0; i < 5000; ++i) {
        auto npc = std::make_shared<npcs::NPC>();
        npc->ID = entityOf(i);
        if (i < 500) npc->CVID = fmt::format("cv-{:04d}", i + 1);
        npc->Key = i < 500 ? "cv:" + npc->CVID : "k" + std::to_string(i);
        npc->Name = "Person " + std::to_string(i);
        npcs::storeMaps().records[npc->Key] = npc;
        npcs::storeMaps().ids[npc->ID] = npc->Key;
      }
    }
    for (int i = 0; i < 500; ++i) memory::setContact(fmt::format("cv:cv-{:04d}", i + 1));
    encounterPass(world);  // the encounters beside the player start once; later passes only go on
  }
};

void EncounterPass(benchmark::State& state) {
  static Fixture f;
  for (auto _ : state) encounterPass(f.world);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EncounterPass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::phone
