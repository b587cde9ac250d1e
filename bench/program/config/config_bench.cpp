// Cost of taking the live configuration, beside the cost of a full copy that C() avoids.
#include <benchmark/benchmark.h>

#include "program/config/config.h"

namespace {

// Concurrent readers share one snapshot; an update now and then must not slow them much.
void BM_C(benchmark::State& state) {
  for (auto _ : state) {
    auto config = corvane::C();
    benchmark::DoNotOptimize(config->AIOn);
  }
}
BENCHMARK(BM_C)->Threads(1)->Threads(4)->Threads(8);

void BM_ReadOneMapEntry(benchmark::State& state) {
  for (auto _ : state) {
    auto config = corvane::C();
    auto it = config->FaceMoods.find("sad");
    benchmark::DoNotOptimize(it);
  }
}
BENCHMARK(BM_ReadOneMapEntry);

void BM_FullCopy(benchmark::State& state) {
  for (auto _ : state) {
    corvane::Config copy = *corvane::C();
    benchmark::DoNotOptimize(copy.Port);
  }
}
BENCHMARK(BM_FullCopy);

void BM_ProviderByID(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(corvane::providerByID("custom"));
}
BENCHMARK(BM_ProviderByID);

}  // namespace
