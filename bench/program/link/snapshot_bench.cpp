// Reading snapshot lines: 32 people and 12 vehicles, as the plug-in sends at most. The peer in the same
// run: simdjson (Debian's libsimdjson-dev) parsing the same line and copying every value out.
#include <benchmark/benchmark.h>

#include <variant>
#include <vector>
#if CORVANE_HAVE_SIMDJSON
#include <simdjson.h>
#endif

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

// The line's text straight into a new record (the consumer reuses the record of one no longer held:
// HandleSnapLine).
void DecodeSnapLine(benchmark::State& state) {
  for (auto _ : state) {
    auto s = decodeSnapshotLine(fullLine());
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DecodeSnapLine);

// The tree's field decoder alone, over a line already parsed (the way lines that only the tree can
// decide still go).
void DecodeParsedSnapTree(benchmark::State& state) {
  const LineJson parsed = LineJson::parse(fullLine());
  for (auto _ : state) {
    auto s = decodeSnapshot(parsed);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DecodeParsedSnapTree);

#if CORVANE_HAVE_SIMDJSON
// Every key and value of the line copied out of simdjson's tree into owned values, as a decoder into
// a record must at least do.
using Copied = std::variant<std::monostate, bool, std::int64_t, double, std::string>;
void copyOut(simdjson::dom::element e, std::vector<std::pair<std::string, Copied>>& out, std::string_view key) {
  using simdjson::dom::element_type;
  switch (e.type()) {
    case element_type::OBJECT:
      for (auto [k, v] : e.get_object()) copyOut(v, out, k);
      return;
    case element_type::ARRAY:
      for (auto v : e.get_array()) copyOut(v, out, key);
      return;
    case element_type::STRING: out.emplace_back(key, std::string(std::string_view(e.get_string()))); return;
    case element_type::INT64: out.emplace_back(key, std::int64_t(e.get_int64())); return;
    case element_type::UINT64: out.emplace_back(key, static_cast<std::int64_t>(std::uint64_t(e.get_uint64()))); return;
    case element_type::DOUBLE: out.emplace_back(key, double(e.get_double())); return;
    case element_type::BOOL: out.emplace_back(key, bool(e.get_bool())); return;
    case element_type::NULL_VALUE: out.emplace_back(key, std::monostate{}); return;
  }
}

void PeerSimdjsonCopyOut(benchmark::State& state) {
  simdjson::dom::parser parser;
  const simdjson::padded_string line(fullLine());
  std::vector<std::pair<std::string, Copied>> values;
  for (auto _ : state) {
    values.clear();
    simdjson::dom::element root;
    if (parser.parse(line).get(root)) {
      state.SkipWithError("simdjson refused the line");
      return;
    }
    copyOut(root, values, "");
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["values"] = static_cast<double>(values.size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PeerSimdjsonCopyOut);
#endif
}  // namespace
}  // namespace corvane
