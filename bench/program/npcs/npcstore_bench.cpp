// The store's hot paths: the refresh from one snapshot, copies for readers, and the periodic save.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "platform/memory.h"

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
  for (auto _ : state) (void)saveNPCStore();
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(npcStorePath())) / 1e6;
  state.SetLabel("5000 records, 60 lines and 60 memories each");
}
BENCHMARK(BM_SaveStoreFullHistories)->Unit(benchmark::kMillisecond);

// The encoding alone, over records nobody changes meanwhile.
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

// The longest hold of the store lock during a save, seen from a thread that takes the lock all the
// time, as the line consumer and the other tasks do.
void BM_SaveLongestLockWait(benchmark::State& state) {
  static Folder f;
  fillStore(5000, true);
  double longest = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::jthread prober([&] {
      while (!done.load()) {
        auto asked = std::chrono::steady_clock::now();
        { std::lock_guard lock(storeMutex()); }
        std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - asked;
        longest = std::max(longest, waited.count());
      }
    });
    (void)saveNPCStore();
    done = true;
  }
  state.counters["longest_wait_ms"] = longest;
}
BENCHMARK(BM_SaveLongestLockWait)->Unit(benchmark::kMillisecond)->Iterations(3);

long residentKB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void emptyStore() {
  StoreMaps old;
  {
    std::lock_guard lock(storeMutex());
    std::swap(old, storeMaps());
  }
}

// A start: the whole file into an empty store. The resident size is taken after the load, with the
// records in memory and the file's text gone.
void BM_LoadStoreFullHistories(benchmark::State& state) {
  static Folder f;
  fillStore(5000, true);
  (void)saveNPCStore();
  emptyStore();
  platform::releaseFreeMemory();
  long before = residentKB();
  long after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    emptyStore();
    platform::releaseFreeMemory();
    state.ResumeTiming();
    loadNPCStore();
    after = residentKB();
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(npcStorePath())) / 1e6;
  state.counters["rss_MB"] = static_cast<double>(after) / 1024;
  state.counters["rss_added_MB"] = static_cast<double>(after - before) / 1024;
  state.SetLabel("5000 records, 60 lines and 60 memories each");
}
BENCHMARK(BM_LoadStoreFullHistories)->Unit(benchmark::kMillisecond);

// Loading grows with the number of people, not with its square: compare the time per record.
void BM_LoadStore(benchmark::State& state) {
  static Folder f;
  auto count = static_cast<int>(state.range(0));
  fillStore(count, false);
  (void)saveNPCStore();
  for (auto _ : state) {
    state.PauseTiming();
    emptyStore();
    state.ResumeTiming();
    loadNPCStore();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LoadStore)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::npcs
