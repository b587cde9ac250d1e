// Recall and the save of the memory file at the sizes a long playthrough reaches, with the vectors of
// the built-in embedder (sparse) and with the dense vectors a hosted model returns. Peers in the same
// run: a plain cosine over the same vectors, scalar and in eight lanes, and a dot product over the same
// vectors normalised once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "platform/memory.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/memory/embeddings.h"
#include "program/memory/memory_store.h"
#include "program/memory/recall.h"
#include "program/memory/relations.h"
#include "tests/support/temp_folder.h"

namespace corvane::memory {
namespace {

const char* kWords[] = {"harbour", "boat", "night", "diner", "coffee", "rain",  "police", "money",  "car",  "beach",
                        "sister",  "job",  "gun",   "music", "club",   "storm", "bridge", "market", "fish", "taxi"};
constexpr const char* kQuery = "the boat in the harbour at night";

std::string sentence(int n) {
  std::string s = "I remember the";
  for (int i = 0; i < 6; ++i) s += std::string(" ") + kWords[(n * 7 + i * 13) % 20];
  return s + " " + std::to_string(n) + ".";
}

enum class Vectors { Sparse, Dense };

// A program folder and a store of 10,000 memories for "heavy" and 900 people of 100 each: 100,000 in all.
// Sparse: the built-in embedder's vectors of each text. Dense: unit vectors of 384 random numbers.
struct Fixture {
  test::TempFolder folder{"memorybench"};
  Vectors kind = Vectors::Sparse;
  bool filled = false;
  Fixture() {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
  }
  void fill(Vectors wanted) {
    if (filled && kind == wanted) return;
    kind = wanted;
    filled = true;
    MemoryTable table;
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    std::int64_t counter = 0;
    int n = 0;
    auto add = [&](const std::string& key) {
      Memory m;
      m.ID = ++counter;
      m.Actor = key;
      m.ActorName = "Someone";
      m.Content = sentence(n++);
      m.Importance = 0.3 + (n % 7) / 10.0;
      m.Time = timeNow();
      m.Source = "segment";
      if (wanted == Vectors::Sparse) {
        m.Embedding = localEmbed(m.Content);
        m.EmbedModel = std::string(kLocalModel);
      } else {
        m.Embedding.resize(kLocalDims);
        for (auto& x : m.Embedding) x = normal(random);
        normalise(m.Embedding);
        m.EmbedModel = std::string(kLocalModel);  // the query is embedded by the same (built-in) model
      }
      table[key].push_back(shareMemory(std::move(m)));
    };
    for (int i = 0; i < 10000; ++i) add("heavy");
    for (int p = 0; p < 900; ++p)
      for (int i = 0; i < 100; ++i) add("person-" + std::to_string(p));
    {
      auto& store = memoryStore();
      std::lock_guard lock(store.mutex);
      std::swap(store.table, table);
      store.counter = counter;
    }
    table.clear();
    platform::releaseFreeMemory();
  }
};

Fixture& fixture(Vectors kind) {
  static Fixture f;
  f.fill(kind);
  return f;
}

// The vectors of "heavy", copied once for the peers.
std::vector<std::vector<float>> heavyVectors() {
  std::vector<std::vector<float>> out;
  std::lock_guard lock(memoryStore().mutex);
  for (const auto& m : memoryStore().table.at("heavy")) out.push_back(m->Embedding);
  return out;
}

void recallHeavy(benchmark::State& state, Vectors kind) {
  fixture(kind);
  for (auto _ : state) benchmark::DoNotOptimize(recallExplain("heavy", kQuery, 5, false));
}

// The peer: a plain cosine over the same 10,000 vectors and the best five of them.
template <class Dot>
void bruteForce(benchmark::State& state, Vectors kind, Dot&& product) {
  fixture(kind);
  const auto vectors = heavyVectors();
  const auto query = localEmbed(kQuery);
  std::vector<std::pair<float, std::size_t>> scores(vectors.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      auto [ab, aa, bb] = product(query, vectors[i]);
      scores[i] = {ab / std::sqrt(aa * bb + 1e-12f), i};
    }
    std::partial_sort(scores.begin(), scores.begin() + 5, scores.end(), std::greater<>{});
    benchmark::DoNotOptimize(scores.data());
  }
}

std::array<float, 3> scalarCosineParts(const std::vector<float>& a, const std::vector<float>& b) {
  float ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ab += a[i] * b[i];
    aa += a[i] * a[i];
    bb += b[i] * b[i];
  }
  return {ab, aa, bb};
}

std::array<float, 3> laneCosineParts(const std::vector<float>& a, const std::vector<float>& b) {
  std::array<float, 8> ab{}, aa{}, bb{};
  for (std::size_t i = 0; i + 8 <= a.size(); i += 8)
    for (std::size_t j = 0; j < 8; ++j) {
      ab[j] += a[i + j] * b[i + j];
      aa[j] += a[i + j] * a[i + j];
      bb[j] += b[i + j] * b[i + j];
    }
  std::array<float, 3> out{};
  for (std::size_t j = 0; j < 8; ++j) out[0] += ab[j], out[1] += aa[j], out[2] += bb[j];
  return out;
}

// The peer a search library would run: the vectors normalised once into one array, so that each score
// is a plain dot product in eight running sums (SSE2 at -O2 on any x86-64), and the best five.
void bruteForceDot(benchmark::State& state, Vectors kind) {
  fixture(kind);
  const auto vectors = heavyVectors();
  const std::size_t dims = vectors.front().size();
  std::vector<float> flat;
  flat.reserve(vectors.size() * dims);
  for (auto v : vectors) {
    normalise(v);
    flat.insert(flat.end(), v.begin(), v.end());
  }
  auto query = localEmbed(kQuery);
  normalise(query);
  std::vector<std::pair<float, std::size_t>> scores(vectors.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      const float* row = flat.data() + i * dims;
      std::array<float, 8> lanes{};
      for (std::size_t d = 0; d + 8 <= dims; d += 8)
        for (std::size_t j = 0; j < 8; ++j) lanes[j] += query[d + j] * row[d + j];
      float sum = 0;
      for (float lane : lanes) sum += lane;
      scores[i] = {sum, i};
    }
    std::partial_sort(scores.begin(), scores.begin() + 5, scores.end(), std::greater<>{});
    benchmark::DoNotOptimize(scores.data());
  }
}

void recallOfOnePersonWithTenThousand(benchmark::State& state) { recallHeavy(state, Vectors::Sparse); }
BENCHMARK(recallOfOnePersonWithTenThousand)->Unit(benchmark::kMillisecond);
void peerScalarCosineOverTenThousand(benchmark::State& state) { bruteForce(state, Vectors::Sparse, scalarCosineParts); }
BENCHMARK(peerScalarCosineOverTenThousand)->Unit(benchmark::kMillisecond);
void peerEightLaneCosineOverTenThousand(benchmark::State& state) {
  bruteForce(state, Vectors::Sparse, laneCosineParts);
}
BENCHMARK(peerEightLaneCosineOverTenThousand)->Unit(benchmark::kMillisecond);
void peerNormalisedDotOverTenThousand(benchmark::State& state) { bruteForceDot(state, Vectors::Sparse); }
BENCHMARK(peerNormalisedDotOverTenThousand)->Unit(benchmark::kMillisecond);

void recallOfOnePersonInAStoreOfAHundredThousand(benchmark::State& state) {
  fixture(Vectors::Sparse);
  for (auto _ : state) benchmark::DoNotOptimize(recallExplain("person-450", kQuery, 5, false));
}
BENCHMARK(recallOfOnePersonInAStoreOfAHundredThousand)->Unit(benchmark::kMicrosecond);

long statusKB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stol(line.substr(std::string_view(field).size()));
  return 0;
}

// The save of all 100,000, as the periodic save and the exit run it, while a thread takes the memory
// lock all the time (as recalls and new memories do): the longest wait for the lock, and the memory the
// save adds (the peak resident size during the save above the size before it).
void save(benchmark::State& state, Vectors kind) {
  fixture(kind);
  double longest = 0;
  long extraKB = 0;
  for (auto _ : state) {
    {
      std::lock_guard lock(memoryStore().mutex);
      memoryStore().dirty = true;
    }
    platform::releaseFreeMemory();
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the present size
    const long before = statusKB("VmRSS:");
    std::atomic<bool> done{false};
    std::jthread prober([&] {
      while (!done.load()) {
        auto asked = std::chrono::steady_clock::now();
        { std::lock_guard lock(memoryStore().mutex); }
        std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - asked;
        longest = std::max(longest, waited.count());
        std::this_thread::yield();
      }
    });
    benchmark::DoNotOptimize(saveMemories());
    done = true;
    prober.join();
    extraKB = std::max(extraKB, statusKB("VmHWM:") - before);
  }
  state.counters["longest_wait_ms"] = longest;
  state.counters["extra_MB"] = static_cast<double>(extraKB) / 1024;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(memoriesPath())) / 1e6;
}

void saveOfAHundredThousand(benchmark::State& state) { save(state, Vectors::Sparse); }
BENCHMARK(saveOfAHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void recallOfOnePersonWithTenThousandDense(benchmark::State& state) { recallHeavy(state, Vectors::Dense); }
BENCHMARK(recallOfOnePersonWithTenThousandDense)->Unit(benchmark::kMillisecond);
void peerScalarCosineOverTenThousandDense(benchmark::State& state) {
  bruteForce(state, Vectors::Dense, scalarCosineParts);
}
BENCHMARK(peerScalarCosineOverTenThousandDense)->Unit(benchmark::kMillisecond);
void peerEightLaneCosineOverTenThousandDense(benchmark::State& state) {
  bruteForce(state, Vectors::Dense, laneCosineParts);
}
BENCHMARK(peerEightLaneCosineOverTenThousandDense)->Unit(benchmark::kMillisecond);
void peerNormalisedDotOverTenThousandDense(benchmark::State& state) { bruteForceDot(state, Vectors::Dense); }
BENCHMARK(peerNormalisedDotOverTenThousandDense)->Unit(benchmark::kMillisecond);

// A recall right after a new memory of the person with 10,000: the list kept its index as that of the
// memories before, and the recall makes the next one from it. The peer is the path every new memory took
// before: the index dropped, so that the recall makes it from every record.
void recallAfterANewMemory(benchmark::State& state, Vectors kind, bool extend) {
  fixture(kind);
  benchmark::DoNotOptimize(recallExplain("heavy", kQuery, 5, false));  // the index of the 10,000
  MemoryList indexed;
  {
    std::lock_guard lock(memoryStore().mutex);
    indexed = memoryStore().table.at("heavy");
  }
  Memory m = *indexed[0];
  m.ID = 1'000'000;
  m.Content = sentence(10'000);
  m.Time = timeNow();
  if (kind == Vectors::Sparse) m.Embedding = localEmbed(m.Content);
  else std::rotate(m.Embedding.begin(), m.Embedding.begin() + 1, m.Embedding.end());
  m.Words.clear();
  const MemoryRef added = shareMemory(std::move(m));
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::lock_guard lock(memoryStore().mutex);
      memoryStore().table.at("heavy") = indexed;  // the 10,000 with their index; the last index goes here
    }
    state.ResumeTiming();
    {
      std::lock_guard lock(memoryStore().mutex);
      auto& list = memoryStore().table.at("heavy");
      if (extend) list.push_back(added);
      else list.edit().push_back(added);
    }
    benchmark::DoNotOptimize(recallExplain("heavy", kQuery, 5, false));
  }
  std::lock_guard lock(memoryStore().mutex);
  memoryStore().table.at("heavy") = indexed;
}

void recallRightAfterANewMemoryOfTenThousand(benchmark::State& state) {
  recallAfterANewMemory(state, Vectors::Sparse, true);
}
BENCHMARK(recallRightAfterANewMemoryOfTenThousand)->Unit(benchmark::kMillisecond);
void peerRecallRebuildingAfterANewMemoryOfTenThousand(benchmark::State& state) {
  recallAfterANewMemory(state, Vectors::Sparse, false);
}
BENCHMARK(peerRecallRebuildingAfterANewMemoryOfTenThousand)->Unit(benchmark::kMillisecond);
void recallRightAfterANewMemoryOfTenThousandDense(benchmark::State& state) {
  recallAfterANewMemory(state, Vectors::Dense, true);
}
BENCHMARK(recallRightAfterANewMemoryOfTenThousandDense)->Unit(benchmark::kMillisecond);
void peerRecallRebuildingAfterANewMemoryOfTenThousandDense(benchmark::State& state) {
  recallAfterANewMemory(state, Vectors::Dense, false);
}
BENCHMARK(peerRecallRebuildingAfterANewMemoryOfTenThousandDense)->Unit(benchmark::kMillisecond);

void saveOfAHundredThousandDense(benchmark::State& state) { save(state, Vectors::Dense); }
BENCHMARK(saveOfAHundredThousandDense)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The save of 50,000 relations (every person of a long playthrough with the player and a few others),
// while a thread takes the relation lock all the time, as every dialogue line's bump does.
void saveOfFiftyThousandRelations(benchmark::State& state) {
  fixture(Vectors::Sparse);
  {
    auto& store = relationStore();
    std::lock_guard lock(store.mutex);
    store.relations.clear();
    for (int i = 0; i < 50000; ++i) {
      KeptRelation kept;
      kept.Record.A = "person-" + std::to_string(i);
      kept.Record.B = i % 5 == 0 ? "player" : "person-" + std::to_string(i + 1);
      kept.Record.Familiarity = i % 40;
      kept.Record.Interactions = i % 17;
      kept.Record.Last = timeNow();
      kept.Record.Notes = {"Mar 7 09:05 met at the docks", "Mar 8 10:00 talked about the boat"};
      kept.Key = pairKey(kept.Record.A, kept.Record.B);
      std::string key = kept.Key;
      store.relations.emplace(std::move(key), std::make_shared<const KeptRelation>(std::move(kept)));
    }
  }
  double longest = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::jthread prober([&] {
      while (!done.load()) {
        auto asked = std::chrono::steady_clock::now();
        { std::lock_guard lock(relationStore().mutex); }
        std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - asked;
        longest = std::max(longest, waited.count());
        std::this_thread::yield();
      }
    });
    benchmark::DoNotOptimize(saveRelations());
    done = true;
  }
  // The same prober for as long with no save: how long this machine keeps a thread waiting anyway.
  double idle = 0;
  {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
      auto asked = std::chrono::steady_clock::now();
      { std::lock_guard lock(relationStore().mutex); }
      std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - asked;
      idle = std::max(idle, waited.count());
      std::this_thread::yield();
    }
  }
  state.counters["idle_longest_wait_ms"] = idle;
  state.counters["longest_wait_ms"] = longest;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(relFile())) / 1e6;
  state.counters["relations"] = static_cast<double>(allRelations().size());
}
BENCHMARK(saveOfFiftyThousandRelations)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace corvane::memory
