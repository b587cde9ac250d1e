// Recall and the save of the memory file at the sizes a long playthrough reaches.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/memory/embeddings.h"
#include "program/memory/memory_store.h"
#include "program/memory/recall.h"
#include "tests/support/temp_folder.h"

namespace corvane::memory {
namespace {

const char* kWords[] = {"harbour", "boat", "night", "diner", "coffee", "rain", "police", "money", "car", "beach",
                        "sister", "job", "gun", "music", "club", "storm", "bridge", "market", "fish", "taxi"};

std::string sentence(int n) {
  std::string s = "I remember the";
  for (int i = 0; i < 6; ++i) s += std::string(" ") + kWords[(n * 7 + i * 13) % 20];
  return s + " " + std::to_string(n) + ".";
}

// A program folder and a store of 10,000 memories for "heavy" and 900 people of 100 each.
struct Fixture {
  test::TempFolder folder{"memorybench"};
  Fixture() {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    int n = 0;
    auto add = [&](const std::string& key) {
      Memory m;
      m.ID = ++store.counter;
      m.Actor = key;
      m.ActorName = "Someone";
      m.Content = sentence(n++);
      m.Importance = 0.3 + (n % 7) / 10.0;
      m.Time = timeNow();
      m.Source = "segment";
      m.Embedding = localEmbed(m.Content);
      m.EmbedModel = std::string(kLocalModel);
      store.table[key].push_back(std::move(m));
    };
    for (int i = 0; i < 10000; ++i) add("heavy");
    for (int p = 0; p < 900; ++p)
      for (int i = 0; i < 100; ++i) add("person-" + std::to_string(p));
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void recallOfOnePersonWithTenThousand(benchmark::State& state) {
  fixture();
  for (auto _ : state) benchmark::DoNotOptimize(recallExplain("heavy", "the boat in the harbour at night", 5, false));
}
BENCHMARK(recallOfOnePersonWithTenThousand)->Unit(benchmark::kMillisecond);

void recallOfOnePersonInAStoreOfAHundredThousand(benchmark::State& state) {
  fixture();
  for (auto _ : state) benchmark::DoNotOptimize(recallExplain("person-450", "the boat in the harbour at night", 5, false));
}
BENCHMARK(recallOfOnePersonInAStoreOfAHundredThousand)->Unit(benchmark::kMicrosecond);

void saveOfAHundredThousand(benchmark::State& state) {
  fixture();
  for (auto _ : state) {
    {
      std::lock_guard lock(memoryStore().mutex);
      memoryStore().dirty = true;
    }
    benchmark::DoNotOptimize(saveMemories());
  }
}
BENCHMARK(saveOfAHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace corvane::memory
