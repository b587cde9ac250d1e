// Reading snapshot lines: 32 people and 12 vehicles, as the plug-in sends at most.
#include <benchmark/benchmark.h>

#include "program/link/game_state.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "tools/plugin-standin/standin.h"

namespace corvane {
namespace {

const std::string& fullLine() {
  static const std::string line = standin::snapshotLine(123456, 99999, true, 32, 12, 2);
  return line;
}

void ParseSnapLine(benchmark::State& state) {
  for (auto _ : state) {
    auto s = parseSnapshot(fullLine());
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(fullLine().size()));
}
BENCHMARK(ParseSnapLine);

// The whole consumer path: dispatch, parse, fix-up and publication.
void HandleSnapLine(benchmark::State& state) {
  for (auto _ : state) handleGameLine(fullLine());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HandleSnapLine);

void CurrentWorld(benchmark::State& state) {
  handleGameLine(fullLine());
  for (auto _ : state) benchmark::DoNotOptimize(currentWorld());
}
BENCHMARK(CurrentWorld)->Threads(1)->Threads(8);

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {
// The JSON reader alone, for comparison with ParseSnapLine: the game link's depth-limited tree, and a
// bare nlohmann::json::parse of the same line.
void ParseJsonOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parseJsonLine(fullLine()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ParseJsonOnly);

void BareNlohmannParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(fullLine()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareNlohmannParse);

// The tree's field decoder alone, over a line already parsed (the way lines that only the tree can
// decide still go).
void DecodeSnapLine(benchmark::State& state) {
  const LineJson parsed = LineJson::parse(fullLine());
  for (auto _ : state) {
    auto s = decodeSnapshot(parsed);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DecodeSnapLine);
}  // namespace
}  // namespace corvane
