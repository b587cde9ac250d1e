// Fault reports against a full list of switched-off natives: the cost of one report must not grow with
// the list, which a flood of reports fills first.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/nativeguard.h"

namespace corvane {
namespace {

void ReportOfAListedNative(benchmark::State& state) {
  Program program;
  updateConfig([](Config& c) {
    for (std::size_t i = 0; i < kMaxDisabledNatives; ++i) c.DisabledNatives.push_back(fmt::format("0x{:016X}", i));
  });
  const std::string hash = fmt::format("{:016x}", kMaxDisabledNatives - 1);
  for (auto _ : state) disableNative(hash, "again");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReportOfAListedNative);

// A new native with the list full: switched off in the game, not kept.
void ReportPastTheCap(benchmark::State& state) {
  Program program;
  updateConfig([](Config& c) {
    for (std::size_t i = 0; i < kMaxDisabledNatives; ++i) c.DisabledNatives.push_back(fmt::format("0x{:016X}", i));
  });
  std::uint64_t next = 1u << 20;
  for (auto _ : state) disableNative(fmt::format("{:016x}", next++), "flood");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReportPastTheCap);

}  // namespace
}  // namespace corvane
