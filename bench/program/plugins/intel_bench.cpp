// Intel's work as it runs while the game is played: one tick leading 40 errands (each due for its next
// movement order) among 80 people, and the story kinds of a Director pass tried on a snapshot of 60 people
// where none can start, so every kind walks its whole pool.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>

#include "bench/program/plugins/installed_plugins.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/plugins/plugin_intel.h"

namespace corvane::plugins {
namespace {

std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'D') + digits;
}

// People on a ring around the player, each pair 10 m apart and every one in a closed car.
void publishWorld(int people, bool inCars) {
  Snapshot s;
  s.FG = true;
  s.PlayerState.ID = std::string(kPlayerId);
  for (int i = 1; i <= people; ++i) {
    Ped p;
    p.ID = entity(i);
    p.Human = true;
    p.X = 5 + (i % 10) * 1.2;
    p.Y = (i / 10) * 10.0;
    p.Veh = inCars;
    p.Open = false;
    s.Peds.push_back(p);
  }
  acceptSnapshot(std::move(s));
}

struct Fixture : InstalledPlugins {
  Fixture() : InstalledPlugins("intel-bench") {
    updateConfig([](Config& c) {
      c.Plugins["intel"].Enabled = true;
      c.Plugins["intel"].Settings = std::map<std::string, Json>{{"director", false}};
    });
    self = pluginByID("intel");
  }
  PluginPtr self;
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_IntelTick40(benchmark::State& state) {
  Fixture& f = fixture();
  inReset();
  publishWorld(80, false);
  for (int i = 1; i <= 40; ++i) {
    IntelTask task;
    task.NPC = entity(i);
    task.Name = "Person " + std::to_string(i);
    task.Kind = i % 2 ? "fetch" : "deliver";
    task.Target = entity(81 - i);
    task.TName = "Other";
    task.Message = "hello";
    task.Deadline = Time(f.clock.now() + std::chrono::hours(24 * 365));  // the walk goes on for the whole run
    inStart(task, *f.self);
  }
  for (auto _ : state) {
    f.clock.advance(std::chrono::seconds(6));  // every errand's next order is due
    inTick(*f.self);
  }
  int active = 0;
  for (const auto& t : inTasksCopy()) active += t.Stage == "going" || t.Stage == "returning";
  state.counters["active"] = active;
}
BENCHMARK(BM_IntelTick40)->Unit(benchmark::kMicrosecond);

void BM_DirectorStories60(benchmark::State& state) {
  fixture();
  inReset();
  publishWorld(60, true);
  const SnapshotPtr world = currentWorld();
  for (auto _ : state) {
    bool any = inSeek(*world) || inGossip(*world) || inAmbush(*world, 2) || inArgument(*world, true) ||
               inPhoneCall(*world) || inNPCVisit(*world) || inErrand(*world) || inJoinIn(*world) || inJoinIn(*world) ||
               inCarjack(*world) || inGrudge(*world);
    benchmark::DoNotOptimize(any);
  }
}
BENCHMARK(BM_DirectorStories60)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::plugins
