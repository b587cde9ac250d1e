// The crash watch on the snapshot path: one snapshot with 60 people at the wheel, their collision flags
// going up now and then (never three times in 90 s, so nobody is reported), on a clock moving 250 ms a
// snapshot.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/link/snapshot.h"
#include "program/vehicles/drive.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

ManualClock& benchClock() {
  static ManualClock c;
  return c;
}

Snapshot drivers(int step) {
  Snapshot world;
  for (int i = 0; i < 60; ++i) {
    Ped ped;
    ped.ID = fmt::format("{:032X}", i + 1);
    ped.X = i * 9.0;
    ped.Veh = ped.Drv = true;
    ped.VS = 10;
    ped.VC = (step + i * 7) % 400 < 2;  // up for two snapshots every 100 s
    world.Peds.push_back(std::move(ped));
  }
  return world;
}

void BM_DetectDriving(benchmark::State& state) {
  setClock(&benchClock());
  clearCrashWatch();
  std::vector<Snapshot> worlds;
  for (int s = 0; s < 400; ++s) worlds.push_back(drivers(s));
  std::size_t step = 0;
  for (auto _ : state) {
    benchClock().advance(250ms);
    detectDriving(worlds[step++ % worlds.size()]);
  }
  state.counters["watched"] = static_cast<double>(crashWatchSize());
}
BENCHMARK(BM_DetectDriving);

}  // namespace
}  // namespace corvane::vehicles
