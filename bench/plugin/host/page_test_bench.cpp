// The page test that comes before every read of memory that is not ours: one page (a pointer or a record
// of the game) and the 160,000 bytes that the mod bus's region is tested for when it is found.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "plugin/host/checked_memory.h"

namespace {

void pageTest(benchmark::State& state) {
  static std::vector<std::uint8_t> memory(200'000, 1);
  auto address = reinterpret_cast<std::uintptr_t>(memory.data());
  auto length = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(corvane::plugin::isReadableRange(address, length));
  state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(pageTest)->Arg(8)->Arg(160'000)->Unit(benchmark::kMicrosecond);

}  // namespace
