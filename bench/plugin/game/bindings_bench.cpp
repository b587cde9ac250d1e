// The cost of one typed binding call inside the plug-in, with the native state table full (200 entries),
// against a host whose native entry answers at once: what a binding adds to the game's own native.
#include <benchmark/benchmark.h>

#include "plugin/host/bindings.h"
#include "plugin/host/host.h"
#include "plugin/host/native_guard.h"

namespace {

using corvane::plugin::HostTable;
using corvane::plugin::NativeCallBlock;

std::int32_t answerAtOnce(void*, std::uint64_t, NativeCallBlock* block) {
  block->result[0] = 1;
  return 0;
}

struct QuickHost {
  HostTable table{};
  QuickHost() {
    table.size = sizeof table;
    table.major = 1;
    table.minor = 1;
    table.nativeCall = answerAtOnce;
    corvane::plugin::setHostTable(&table);
    corvane::plugin::loadNativeGuard();
    for (std::uint64_t i = 1; corvane::plugin::nativeStateCount() < corvane::plugin::kNativeStateEntries; ++i)
      corvane::plugin::nativeStateLookup(0x1000000000000000ull + i * 0x9e3779b97f4a7c15ull);
  }
  ~QuickHost() {
    corvane::plugin::unloadNativeGuard();
    corvane::plugin::setHostTable(nullptr);
  }
};

void existsBinding(benchmark::State& state) {
  QuickHost host;
  const corvane::link::EntityId person{0x0000000200000001ull, 0xb1};
  for (auto _ : state) benchmark::DoNotOptimize(corvane::plugin::nativeD1F0E988(person));
  state.counters["state_entries"] = corvane::plugin::nativeStateCount();
}
BENCHMARK(existsBinding);

// The widest row: two ids, a vector, a float and seven fixed words.
void followBinding(benchmark::State& state) {
  QuickHost host;
  const corvane::link::EntityId person{0x0000000200000001ull, 0xb1}, leader{0x0000000100000001ull, 0xa1};
  const corvane::plugin::Vec4 offset{1.1f, -0.8f, 0.0f, 0.0f};
  for (auto _ : state) corvane::plugin::nativeCA847381(person, leader, offset, 1.6f);
}
BENCHMARK(followBinding);

}  // namespace
