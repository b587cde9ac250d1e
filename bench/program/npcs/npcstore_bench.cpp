// The store's hot paths: the refresh from one snapshot, copies for readers, and the periodic save.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/memory.h"

#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/base/startup.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcfile_write.h"
#include "program/npcs/npcstore.h"
#include "bench/program/npcs/npc_fill.h"
#include "tests/support/temp_folder.h"

namespace corvane::npcs {
namespace {

using bench::entity;
using bench::fillStore;
using bench::person;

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

// Bytes written to a fresh file in one write and synced, as the peer of a save of the same bytes.
double rawWriteSeconds(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::remove(path);
  auto started = std::chrono::steady_clock::now();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 0;
  for (std::size_t at = 0; at < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A save of people with full histories, and in the same iterations a raw write and sync of the bytes
// it wrote: the time shown is the save's, raw_ms the peer's and ratio the medians' quotient. With
// "seen", that many people are seen again before each save, as the people around the player are while
// the game plays. afresh: the file is gone before each save, so that it encodes every record, as the
// first save after start-up does.
void saveStore(benchmark::State& state, bool afresh) {
  static Folder f;
  fillStore(static_cast<int>(state.range(0)), true);
  (void)saveNPCStore();
  const std::string bytes = corvane::test::readFile(npcStorePath());
  auto peer = npcStorePath().parent_path() / "raw-peer.json";
  std::vector<double> saves, raws, cpus;
  std::vector<PedFacts> seen;
  for (int i = 0; i < state.range(1); ++i) seen.push_back(person(100000 + i * 7));
  for (auto _ : state) {
    if (!seen.empty()) observePeople(seen, timeNow());
    if (afresh) std::filesystem::remove(npcStorePath());
    auto started = std::chrono::steady_clock::now();
    const std::clock_t cpuBefore = std::clock();
    if (!saveNPCStore()) state.SkipWithError("the save failed");
    double saved = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    cpus.push_back(static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC);
    state.SetIterationTime(saved);
    saves.push_back(saved);
    raws.push_back(rawWriteSeconds(peer, bytes));
  }
  std::filesystem::remove(peer);
  if (seen.empty() && corvane::test::readFile(npcStorePath()) != bytes)
    state.SkipWithError("the saves wrote different bytes");
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["save_ms"] = median(saves) * 1e3;
  state.counters["raw_ms"] = median(raws) * 1e3;
  state.counters["ratio"] = median(saves) / median(raws);
  state.counters["cpu_ms"] = median(cpus) * 1e3;
  state.SetLabel("60 lines and 60 memories each; raw_ms: one write and fsync of the same bytes; cpu_ms: the "
                 "program's processor time in a save, all its threads");
}
void BM_SaveStore(benchmark::State& state) { saveStore(state, false); }
BENCHMARK(BM_SaveStore)
    ->ArgNames({"people", "seen"})
    ->Args({1000, 0})
    ->Args({5000, 0})
    ->Args({20000, 0})
    ->Args({1000, 32})
    ->Args({5000, 32})
    ->Args({20000, 32})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SaveStoreAfresh(benchmark::State& state) { saveStore(state, true); }
BENCHMARK(BM_SaveStoreAfresh)
    ->ArgNames({"people", "seen"})
    ->Args({1000, 0})
    ->Args({5000, 0})
    ->Args({20000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The encoding alone, over records nobody changes meanwhile.
void BM_EncodeStoreFullHistories(benchmark::State& state) {
  static Folder f;
  fillStore(static_cast<int>(state.range(0)), true);
  std::map<std::string, std::shared_ptr<NPC>> kept;
  {
    std::lock_guard lock(storeMutex());
    kept.insert(storeMaps().records.begin(), storeMaps().records.end());
  }
  for (auto _ : state) benchmark::DoNotOptimize(encodeStore(kept));
}
BENCHMARK(BM_EncodeStoreFullHistories)
    ->ArgName("people")
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

// The longest wait for the store lock during a save, seen from a thread that takes the lock all the
// time, as the line consumer and the other tasks do. Beside it in the same run, what the machine alone
// costs a thread: the longest gap between two clock reads of a thread that only spins (off the processor
// while runnable) and the longest oversleep of one that sleeps 50 us over and over (the wake-up a waiter
// on the lock needs too). And the save's own holds of the lock, wall and processor time (saveLockHolds).
void BM_SaveLongestLockWait(benchmark::State& state) {
  static Folder f;
  fillStore(static_cast<int>(state.range(0)), true);
  using Clock = std::chrono::steady_clock;
  using Ms = std::chrono::duration<double, std::milli>;
  std::vector<double> waits;
  double longest = 0, spinGap = 0, oversleep = 0;
  resetSaveLockHolds();
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::jthread prober([&] {
      while (!done.load()) {
        auto asked = Clock::now();
        { std::lock_guard lock(storeMutex()); }
        double waited = Ms(Clock::now() - asked).count();
        longest = std::max(longest, waited);
        if (waited > 0.05) waits.push_back(waited);
      }
    });
    std::jthread spinner([&] {
      for (auto last = Clock::now(); !done.load();) {
        auto now = Clock::now();
        spinGap = std::max(spinGap, Ms(now - last).count());
        last = now;
      }
    });
    std::jthread sleeper([&] {
      while (!done.load()) {
        auto asked = Clock::now();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        oversleep = std::max(oversleep, Ms(Clock::now() - asked).count() - 0.05);
      }
    });
    (void)saveNPCStore();
    done = true;
  }
  const SaveLockHolds h = saveLockHolds();
  std::sort(waits.begin(), waits.end());
  auto quantile = [&](double q) { return waits.empty() ? 0 : waits[static_cast<std::size_t>(q * (waits.size() - 1))]; };
  auto ms = [](std::chrono::nanoseconds d) { return Ms(d).count(); };
  state.counters["longest_wait_ms"] = longest;
  state.counters["wait_p50_ms"] = quantile(0.5);
  state.counters["wait_p99_ms"] = quantile(0.99);
  state.counters["spin_gap_ms"] = spinGap;
  state.counters["oversleep_ms"] = oversleep;
  state.counters["holds"] = static_cast<double>(h.holds);
  state.counters["hold_wall_ms"] = ms(h.longestWall);
  state.counters["its_cpu_ms"] = ms(h.cpuOfLongestWall);
  state.counters["hold_cpu_ms"] = ms(h.longestCpu);
  // The holds by length, wall/processor, under each bound in microseconds.
  std::string label;
  for (std::size_t i = 0; i < h.byWall.size(); ++i) {
    label += i < SaveLockHolds::kHoldBounds.size() ? "<=" + std::to_string(SaveLockHolds::kHoldBounds[i].count()) : ">";
    label += ":" + std::to_string(h.byWall[i]) + "/" + std::to_string(h.byCpu[i]) + " ";
  }
  state.SetLabel(label);
}
BENCHMARK(BM_SaveLongestLockWait)
    ->ArgName("people")
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
