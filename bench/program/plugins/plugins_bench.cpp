// One pass of the plug-in hub as it runs while the game is played, with the built plug-ins on and 5,000
// people on record (a fifth of them drinking): the switch bookkeeping, then every tick, the sobering walk
// over the whole store included (the clock moves ten seconds a pass, so it runs every time); and one
// person's prompt lines.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/program/plugins/installed_plugins.h"
#include "program/npcs/npcstore.h"
#include "program/plugins/pluginhub.h"

namespace corvane::plugins {
namespace {

struct Fixture : InstalledPlugins {
  Fixture() : InstalledPlugins("plugins-bench") {
    updateConfig([](Config& c) {
      for (const char* id : {"drunk", "weapon"}) c.Plugins[id].Enabled = true;
      c.Plugins["drunk"].Settings = std::map<std::string, Json>{{"sober_rate", 0.01}};
    });
    std::lock_guard lock(npcs::storeMutex());
    for (int i = 0; i < 5000; ++i) {
      auto npc = std::make_shared<npcs::NPC>();
      npc->Key = "person-" + std::to_string(i);
      npc->Name = "Person " + std::to_string(i);
      npc->Spoken = 1;
      if (i % 5 == 0) npc->Meta["drunk.drunkness"] = 50.0 + i % 40;
      npc->Meta["weapon.carried"] = "a pistol";
      npcs::storeMaps().records[npc->Key] = npc;
    }
  }
};

// Made once and left for the process's end: the program then never outlives what it was made after.
Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_HubPass(benchmark::State& state) {
  Fixture& f = fixture();
  pluginPass();
  for (auto _ : state) {
    f.clock.advance(std::chrono::seconds(10));
    pluginPass();
    for (const PluginPtr& p : pluginRegistry())
      if (p->Tick && pluginEnabled(p->ID)) p->Tick(*p);
  }
}
BENCHMARK(BM_HubPass)->Unit(benchmark::kMicrosecond);

void BM_ContextFor(benchmark::State& state) {
  fixture();
  for (auto _ : state) benchmark::DoNotOptimize(pluginContextFor("person-10"));
}
BENCHMARK(BM_ContextFor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::plugins
