// The road trail on the snapshot path: one snapshot with 60 moving drivers noted into a trail of 20,000
// cells that are all young (the prune finds nothing to drop), and the search for a start spot over those
// cells.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/link/snapshot.h"
#include "program/vehicles/roadtrail.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

ManualClock& benchClock() {
  static ManualClock c;
  return c;
}

// 20,000 cells on a 200 x 100 grid of 6 m cells around the origin.
void fillTrail() {
  clearRoadTrail();
  Snapshot world;
  for (int i = 0; i < 20'000; ++i) {
    Ped ped;
    ped.ID = std::to_string(i);
    ped.X = (i % 200 - 100) * 6.0 + 3;
    ped.Y = (i / 200 - 50) * 6.0 + 3;
    ped.Veh = ped.Drv = true;
    ped.VS = 10;
    world.Peds.push_back(std::move(ped));
  }
  noteRoadTrail(world);
}

// 60 drivers moving along the grid's rows, a step on each snapshot.
Snapshot drivers(int step) {
  Snapshot world;
  world.PlayerState.Veh = true;
  world.PlayerState.Speed = 12;
  world.PlayerState.X = step * 0.5;
  for (int i = 0; i < 60; ++i) {
    Ped ped;
    ped.ID = std::to_string(i);
    ped.X = std::fmod(i * 17.0 + step * 0.8, 1200) - 600;
    ped.Y = (i % 100 - 50) * 6.0 + 3;
    ped.Veh = ped.Drv = true;
    ped.VS = 10;
    world.Peds.push_back(std::move(ped));
  }
  return world;
}

void BM_NoteRoadTrail(benchmark::State& state) {
  setClock(&benchClock());
  fillTrail();
  int step = 0;
  for (auto _ : state) {
    Snapshot world = drivers(step++);
    benchClock().advance(250ms);
    noteRoadTrail(world);
  }
  state.counters["cells"] = static_cast<double>(roadTrailSize());
}
BENCHMARK(BM_NoteRoadTrail);

void BM_TrailSpot(benchmark::State& state) {
  setClock(&benchClock());
  fillTrail();
  for (auto _ : state) benchmark::DoNotOptimize(trailSpot(0, 0, 50, 260, 120));
}
BENCHMARK(BM_TrailSpot);

}  // namespace
}  // namespace corvane::vehicles
