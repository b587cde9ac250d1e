// Game control's own share of a frame, inside the plug-in, against a host whose native entry answers at
// once (the player and every entity it names exist): one typed binding call with the native state table
// full (200 entries), and 200 ACT lines handed to the dispatcher. The simulated game's answers and the
// pipe are left out; bench/plugin/host/frame_bench.cpp measures the same lines through both.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/game/install.h"
#include "plugin/host/bindings.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/host.h"
#include "plugin/host/install.h"
#include "plugin/host/native_guard.h"
#include "plugin/world/install.h"

namespace {

using corvane::plugin::HostTable;
using corvane::plugin::NativeCallBlock;

constexpr std::uint64_t kPlayer = 0x6471f11ff69d8a77ull;
constexpr std::uint64_t kExists = 0xd1f0e9882bd42914ull;

// The player's person is {1, 0xa1}; every entity exists; every other answer is zero.
std::int32_t answerAtOnce(void*, std::uint64_t hash, NativeCallBlock* block) {
  if (hash == kPlayer) {
    block->result[0] = 1;
    block->result[8] = 0xa1;
  } else if (hash == kExists) {
    block->result[0] = 1;
  }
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
  for (auto _ : state) benchmark::DoNotOptimize(corvane::plugin::entityExists(person));
  state.counters["state_entries"] = corvane::plugin::nativeStateCount();
}
BENCHMARK(existsBinding);

// The widest row: two ids, a vector, a float and seven fixed words.
void followBinding(benchmark::State& state) {
  QuickHost host;
  const corvane::link::EntityId person{0x0000000200000001ull, 0xb1}, leader{0x0000000100000001ull, 0xa1};
  const corvane::plugin::Vec4 offset{1.1f, -0.8f, 0.0f, 0.0f};
  for (auto _ : state) corvane::plugin::taskFollowAtOffset(person, leader, offset, 1.6f);
}
BENCHMARK(followBinding);

// 200 ACT lines of stance, movement and fight verbs, each parsed, tested and carried out.
void actLines(benchmark::State& state) {
  QuickHost host;
  corvane::plugin::host::install();
  corvane::plugin::world::install();
  corvane::plugin::game::install();
  const std::string people[] = {"0000000200000001"
                                "00000000000000b1",
                                "0000000200000002"
                                "00000000000000b2",
                                "0000000200000003"
                                "00000000000000b3"};
  const std::vector<std::string> verbs = {"face",     "stand_face",   "approach", "goto", "calm_down",
                                          "scenario", "combat_style", "wait",     "tail", "clear"};
  const std::vector<std::string> arguments = {"", "", "run", "110,200,30", "", "0xA98783F1:4000", "aggressive",
                                              "", "", ""};
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 200; ++i) {
    std::string target = i % 2 ? std::string(32, '0') : people[(i + 1) % 3];
    lines.push_back("ACT\t" + verbs[i % verbs.size()] + "\t" + people[i % 3] + "\t" + target + "\t" +
                    arguments[i % verbs.size()]);
  }
  std::vector<char> buffer(1024);
  for (auto _ : state) {
    for (const std::string& line : lines) {
      std::memcpy(buffer.data(), line.c_str(), line.size() + 1);  // the dispatcher cuts the line in place
      corvane::plugin::dispatchCommand(buffer.data());
    }
  }
  state.counters["act_lines"] = 200;
}
BENCHMARK(actLines)->Unit(benchmark::kMicrosecond);

}  // namespace
