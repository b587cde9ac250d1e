// The companions' two upkeep passes inside the plug-in against the simulated game: eight companions among
// 32 people around the player, one 400 ms follow pass and one two-second companion pass, with the native
// calls each pass makes counted. The simulated game's answers are part of the time.
#include <benchmark/benchmark.h>

#include "bench/plugin/game/in_process.h"
#include "plugin/game/act.h"
#include "plugin/game/companions.h"
#include "plugin/game/records.h"
#include "tools/simhost/sim_host.h"

namespace {

namespace game = corvane::plugin::game;
using corvane::simhost::SimHost;

struct Town {
  SimHost host;
  Town() {
    corvane::bench::installPluginOn(host);
    auto& w = host.world();
    w.people.clear();
    for (int i = 0; i < 32; ++i)
      w.addPerson(
          {100.0f + static_cast<float>(i % 8) * 3.0f - 10.0f, 190.0f + static_cast<float>(i / 8) * 4.0f, 30.0f});
    game::resetGameRecords();
    game::resetCompanionUpkeep();
    for (int i = 0; i < 8; ++i) game::runActCommand("follow", w.people[i * 4].id, {}, "");
    game::tendCompanions();  // marks them free to follow
    host.clearCalls();
  }
  ~Town() {
    game::resetGameRecords();
    corvane::bench::uninstallPlugin();
  }
};

template <void (*Pass)()>
void upkeepPass(benchmark::State& state) {
  Town town;
  std::size_t calls = 0, passes = 0;
  for (auto _ : state) {
    Pass();
    ++passes;
    if (passes % 512 == 0) {
      state.PauseTiming();
      calls += town.host.totalCalls();
      town.host.clearCalls();
      state.ResumeTiming();
    }
  }
  calls += town.host.totalCalls();
  state.counters["natives_per_pass"] = static_cast<double>(calls) / static_cast<double>(passes);
  state.counters["companions"] = game::companionCount();
}

void followPass() {
  game::followUpkeep();
  game::moveOrderUpkeep();
}

BENCHMARK(upkeepPass<followPass>)->Name("followPass_8_of_32");
BENCHMARK(upkeepPass<game::tendCompanions>)->Name("tendCompanions_8_of_32");

}  // namespace
