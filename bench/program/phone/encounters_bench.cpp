// One pass of the encounter task over 500 contacts with 5,000 people in the snapshot (target 2 ms): every
// tenth contact beside the player, the rest elsewhere in the world. Then 40 contacts among 1,000 to
// 20,000 people: the pass, the pass right after the store's maps were handed out (its index of kept
// people is built anew), and the walk of every record it made before the store kept that index.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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

// 1,000, 5,000 or 20,000 people in the store, 40 of them kept contacts, all away from the player: the
// pass looks at its contacts and starts nothing.
struct Among {
  static constexpr int kContacts = 40;
  test::TempFolder folder{"encountersamong"};
  Snapshot world;
  explicit Among(int count) {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    install(Program::current());
    loadChain();
    world.MS = 1;
    npcs::StoreMaps maps;
    for (int i = 0; i < count; ++i) {
      auto npc = std::make_shared<npcs::NPC>();
      npc->ID = entityOf(100000 + i);
      if (i < kContacts) npc->CVID = fmt::format("cv-{:04d}", i + 1);
      npc->Key = i < kContacts ? "cv:" + npc->CVID : "k" + std::to_string(i);
      npc->Name = "Person " + std::to_string(i);
      npc->History.assign(20, {timeNow(), npc->Name, "a line of conversation with some words"});
      if (i < kContacts) {
        Ped ped;
        ped.ID = npc->ID;
        ped.X = 500.0 + i;
        ped.Human = true;
        world.Peds.push_back(ped);
      }
      maps.ids[npc->ID] = npc->Key;
      maps.records[npc->Key] = std::move(npc);
    }
    {
      std::lock_guard lock(npcs::storeMutex());
      npcs::storeMaps() = std::move(maps);
    }
    for (int i = 0; i < kContacts; ++i) memory::setContact(fmt::format("cv:cv-{:04d}", i + 1));
  }
  ~Among() {
    std::lock_guard lock(npcs::storeMutex());
    npcs::storeMaps() = {};
  }
};

void EncounterPassAmong(benchmark::State& state) {
  Among f(static_cast<int>(state.range(0)));
  for (auto _ : state) encounterPass(f.world);
  state.SetLabel(fmt::format("{} people", state.range(0)));
}

// After a change through the store's maps: the index of kept people is built anew from every record.
void EncounterPassAmongAfterTheMapsWereHandedOut(benchmark::State& state) {
  Among f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::lock_guard lock(npcs::storeMutex());
      benchmark::DoNotOptimize(npcs::storeMaps().records.size());
    }
    state.ResumeTiming();
    encounterPass(f.world);
  }
  state.SetLabel(fmt::format("{} people", state.range(0)));
}

// Peer: the pass's look for its contacts as it was, a walk of every record under the store lock.
void EncounterContactsByWalkOfEveryRecord(benchmark::State& state) {
  Among f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::string> watched;
    {
      std::lock_guard lock(npcs::storeMutex());
      for (const auto& [key, npc] : npcs::storeMaps().records)
        if (!npc->CVID.empty() && !npc->Deceased) watched.push_back(npc->Key);
    }
    if (watched.size() != Among::kContacts) throw std::runtime_error("the walk found the wrong people");
  }
  state.SetLabel(fmt::format("{} people", state.range(0)));
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond); }
BENCHMARK(EncounterContactsByWalkOfEveryRecord)->Apply(sizes);
BENCHMARK(EncounterPassAmongAfterTheMapsWereHandedOut)->Apply(sizes);
BENCHMARK(EncounterPassAmong)->Apply(sizes);

}  // namespace
}  // namespace corvane::phone
