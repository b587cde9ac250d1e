// Sever's tick as the hub runs it once a second: the payment walk over every record on file (1,000 and
// 5,000 of them, a tenth owing or owed), and the upkeep of eight companions in the snapshot. The clock
// moves a second a pass, so the store is written once a minute of passes, as in the game.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>

#include "bench/program/plugins/installed_plugins.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "program/plugins/plugin_sever.h"
#include "program/plugins/pluginhub.h"

namespace corvane::plugins {
namespace {

struct Fixture : InstalledPlugins {
  Fixture() : InstalledPlugins("sever-bench") {
    updateConfig([](Config& c) {
      c.Plugins["sever"].Enabled = true;
      c.Plugins["sever"].Settings = std::map<std::string, Json>{{"fatigue", true}};
    });
    std::string peds;
    for (int i = 0; i < 8; ++i)
      peds += fmt::format(R"({}{{"id":"{:0>32}","human":true,"x":{},"y":0,"z":0,"follower":true}})", i ? "," : "",
                          i + 1, i + 1);
    handleGameLine(
        R"({"t":"snap","ms":1000,"fg":true,"player":{"id":"00000000000000000000000000000000","x":0,"y":0,"z":0},"peds":[)" +
        peds + "]}");
  }
  // Puts n people on record; the first eight are the companions of the snapshot.
  void people(int n) {
    {
      std::lock_guard lock(npcs::storeMutex());
      npcs::storeMaps().records.clear();
      npcs::storeMaps().ids.clear();
      for (int i = 0; i < n; ++i) {
        auto npc = std::make_shared<npcs::NPC>();
        npc->Key = "person-" + std::to_string(i);
        npc->Name = "Person " + std::to_string(i);
        npc->Bucked = i;
        if (i < 8) {
          npc->ID = fmt::format("{:0>32}", i + 1);
          npc->Following = true;
          npcs::storeMaps().ids[npc->ID] = npc->Key;
        }
        npcs::storeMaps().records[npc->Key] = npc;
      }
    }
    SeverHold held;
    for (int i = 0; i < n; i += 10) {
      npcs::NPC npc;
      npc.Key = "person-" + std::to_string(i);
      npc.Name = "Person";
      svAdd(held.tables(), i % 20 ? "player" : "npc", 1000000, "a loan", npc);
    }
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_SeverTick(benchmark::State& state) {
  Fixture& f = fixture();
  f.people(static_cast<int>(state.range(0)));
  PluginPtr sever = pluginByID("sever");
  int pass = 0;
  for (auto _ : state) {
    f.clock.advance(std::chrono::seconds(1));
    // Every tenth pass somebody on file has been paid, so the walk finds one payment to count.
    if (++pass % 10 == 0) {
      std::lock_guard lock(npcs::storeMutex());
      npcs::storeMaps().records["person-10"]->Bucked += 5;
    }
    sever->Tick(*sever);
  }
}
BENCHMARK(BM_SeverTick)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::plugins
