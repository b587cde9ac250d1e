// The plug-in values' sweep (every 5 s) at 1,000, 5,000 and 20,000 people, 20 of whom hold a value and
// are still in the picture, so that nothing is cleared: the usual pass. Beside it the same sweep after
// the store's maps were handed out (its index is built anew from every record), and the walk of every
// record the sweep used to make.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/install.h"
#include "program/events/trigger_meta.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "tests/support/temp_folder.h"

namespace corvane::events {
namespace {

constexpr int kWithValues = 20;

std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'F') + digits;
}

struct Sweep {
  explicit Sweep(int count) {
    install(Program::current());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    MetaDef level;
    level.Plugin = "bench";
    level.Key = "level";
    level.Type = "number";
    level.Default = 0;
    level.ClearOnLeave = true;
    if (!metaDefine(level)) throw std::runtime_error("the field was not defined");
    npcs::StoreMaps maps;
    auto world = std::make_shared<Snapshot>();
    for (int i = 0; i < count; ++i) {
      auto n = std::make_shared<npcs::NPC>();
      n->ID = entity(i);
      n->Key = n->ID;
      n->Name = "Person " + std::to_string(i);
      n->History.assign(20, {timeNow(), n->Name, "a line of conversation with some words"});
      if (i < kWithValues) {
        n->Meta["bench.level"] = 3;
        Ped p;
        p.ID = n->ID;
        p.Human = true;
        world->Peds.push_back(p);
      }
      maps.ids[n->ID] = n->Key;
      maps.records[n->Key] = std::move(n);
    }
    {
      std::lock_guard lock(npcs::storeMutex());
      npcs::storeMaps() = std::move(maps);
    }
    publishSnapshot(world);
  }
  ~Sweep() {
    std::lock_guard lock(npcs::storeMutex());
    npcs::storeMaps() = {};
  }
  test::TempFolder folder{"metasweepbench"};
};

void checkNothingCleared(int removed) {
  if (removed != 0) throw std::runtime_error("the sweep cleared values of people still in the picture");
}

void BM_MetaSweep(benchmark::State& state) {
  Sweep s(static_cast<int>(state.range(0)));
  for (auto _ : state) checkNothingCleared(metaSweep());
  state.SetLabel(std::to_string(state.range(0)) + " people");
}

// After a change through the maps: the sweep's index is built anew from every record.
void BM_MetaSweepAfterTheMapsWereHandedOut(benchmark::State& state) {
  Sweep s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::lock_guard lock(npcs::storeMutex());
      benchmark::DoNotOptimize(npcs::storeMaps().records.size());
    }
    state.ResumeTiming();
    checkNothingCleared(metaSweep());
  }
  state.SetLabel(std::to_string(state.range(0)) + " people");
}

// Peer: the sweep as it was before it had an index, walking every record under the store lock.
void BM_MetaSweepWalkOfEveryRecord(benchmark::State& state) {
  Sweep s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const SnapshotPtr world = currentWorld();
    std::set<std::string, std::less<>> living;
    for (const auto& p : world->Peds)
      if (!p.Dead) living.insert(p.ID);
    const std::vector<std::string> names = {"bench.level"};
    int removed = 0;
    {
      std::lock_guard lock(npcs::storeMutex());
      for (auto& [key, npc] : npcs::storeMaps().records) {
        if (npc->Meta.empty() || !npc->CVID.empty() || npc->Persistent) continue;
        if (!npc->ID.empty() && living.contains(npc->ID)) continue;
        for (const auto& name : names) removed += static_cast<int>(npc->Meta.erase(name));
      }
    }
    checkNothingCleared(removed);
  }
  state.SetLabel(std::to_string(state.range(0)) + " people");
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond); }
BENCHMARK(BM_MetaSweepWalkOfEveryRecord)->Apply(sizes);
BENCHMARK(BM_MetaSweepAfterTheMapsWereHandedOut)->Apply(sizes);
BENCHMARK(BM_MetaSweep)->Apply(sizes);

}  // namespace
}  // namespace corvane::events
