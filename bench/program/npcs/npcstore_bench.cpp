// The store's hot paths: the refresh from one snapshot, copies for readers, and the periodic save.
#include <benchmark/benchmark.h>

#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/base/startup.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"
#include "tests/support/temp_folder.h"

namespace corvane::npcs {
namespace {

std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'B') + digits;
}

PedFacts person(int n) {
  PedFacts p;
  p.ID = entity(n);
  p.Model = 1000 + n % 40;
  p.Male = n % 2 == 0;
  p.Human = true;
  p.Grp = 0x1234 + n % 5;
  p.MK = "00000000ABCD" + std::to_string(1000 + n % 40);
  p.X = n;
  p.Y = -n;
  return p;
}

// A store of `count` people, each with full conversation and memory lists when `full`.
void fillStore(int count, bool full) {
  StoreMaps maps;
  for (int i = 0; i < count; ++i) {
    auto n = std::make_shared<NPC>(newNPC(person(100000 + i)));
    n->LastSeen = timeNow();
    n->Persistent = i % 10 == 0;
    if (full) {
      for (int h = 0; h < 60; ++h)
        n->History.push_back({timeNow(), n->Name, "a line of conversation number " + std::to_string(h) + " with some words"});
      for (int m = 0; m < 60; ++m) n->Memories.push_back("Mar 7 09:05: remembered thing " + std::to_string(m));
      n->Bio.emplace();
      n->Bio->Summary = std::string(400, 's');
    }
    maps.ids[n->ID] = n->Key;
    maps.records[n->Key] = std::move(n);
  }
  std::lock_guard lock(storeMutex());
  storeMaps() = std::move(maps);
}

struct Folder {
  Folder() {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
  }
  test::TempFolder folder{"npcbench"};
};

void BM_ObserveSnapshot(benchmark::State& state) {
  static Folder f;
  fillStore(5000, false);
  std::vector<PedFacts> people;
  for (int i = 0; i < 32; ++i) people.push_back(person(i));
  for (auto _ : state) observePeople(people, timeNow());
  state.SetLabel("32 people, 5000 records");
}
BENCHMARK(BM_ObserveSnapshot);

void BM_NPCSnapshotFullRecord(benchmark::State& state) {
  static Folder f;
  fillStore(5000, true);
  std::string key = entity(100000 + 42);
  for (auto _ : state) benchmark::DoNotOptimize(npcSnapshot(key));
}
BENCHMARK(BM_NPCSnapshotFullRecord);

void BM_SaveStoreFullHistories(benchmark::State& state) {
  static Folder f;
  fillStore(5000, true);
  for (auto _ : state) saveNPCStore();
  state.SetLabel("5000 records, 60 lines and 60 memories each");
}
BENCHMARK(BM_SaveStoreFullHistories)->Unit(benchmark::kMillisecond);

// The encoding of a save, done on copies without the store lock.
void BM_EncodeStoreFullHistories(benchmark::State& state) {
  static Folder f;
  fillStore(5000, true);
  std::map<std::string, std::shared_ptr<NPC>> kept;
  {
    std::lock_guard lock(storeMutex());
    kept.insert(storeMaps().records.begin(), storeMaps().records.end());
  }
  for (auto _ : state) benchmark::DoNotOptimize(encodeStore(kept));
}
BENCHMARK(BM_EncodeStoreFullHistories)->Unit(benchmark::kMillisecond);

// What a save holds the store lock for: selecting and copying 5000 full records.
void BM_SaveLockHold(benchmark::State& state) {
  static Folder f;
  fillStore(5000, true);
  for (auto _ : state) {
    std::map<std::string, std::shared_ptr<NPC>> kept;
    std::lock_guard lock(storeMutex());
    for (const auto& [key, npc] : storeMaps().records) kept.emplace(key, std::make_shared<NPC>(*npc));
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_SaveLockHold)->Unit(benchmark::kMillisecond);

void BM_LoadStoreFullHistories(benchmark::State& state) {
  static Folder f;
  fillStore(5000, true);
  saveNPCStore();
  for (auto _ : state) {
    {
      StoreMaps old;
      std::lock_guard lock(storeMutex());
      std::swap(old, storeMaps());
    }
    loadNPCStore();
  }
}
BENCHMARK(BM_LoadStoreFullHistories)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::npcs
