// Spawning, driving and weapons inside the plug-in against the simulated game: one frame's jobs (six
// spawn jobs waiting on DOVU for their entity, four weapon hand-overs made and answered, eight car-follow
// jobs steered), and TAKECAR over 256 listed cars. The simulated game's answers are part of the time.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/plugin/game/in_process.h"
#include "plugin/game/driving.h"
#include "plugin/game/records.h"
#include "plugin/host/dispatch.h"
#include "tools/simhost/sim_host.h"

namespace {

namespace game = corvane::plugin::game;
using corvane::link::EntityId;
using corvane::simhost::SimHost;

struct Town {
  SimHost host;
  Town() {
    corvane::bench::installPluginOn(host);
    game::resetGameRecords();
    game::resetDrivingTables();
  }
  ~Town() {
    game::resetDrivingTables();
    game::resetGameRecords();
    corvane::bench::uninstallPlugin();
  }
};

void frameJobs(benchmark::State& state) {
  Town town;
  auto& w = town.host.world();
  w.createShowsNothing = true;
  for (int i = 0; i < 24; ++i) w.addPerson({100.0f + static_cast<float>(i), 180.0f, 30.0f});
  for (int i = 0; i < 6; ++i) {
    game::SpawnRequest r{};
    std::string id = "b" + std::to_string(i);
    r.requestId = id.c_str();
    r.vehicle = i % 2 == 1;
    r.modelKey = r.vehicle ? 0x2b26f456u : 0x643ab47du;
    r.at = {120.0f + static_cast<float>(i), 200.0f, 30.0f};
    game::queueSpawn(r);
  }
  game::spawnJobsStep();  // DOVU path
  game::spawnJobsStep();  // created; now waiting for the entity at the point
  for (int i = 0; i < 8; ++i) {
    const EntityId car = w.addVehicle({100.0f, 300.0f + static_cast<float>(i) * 10.0f, 30.0f});
    w.seat(w.people[static_cast<std::size_t>(i)].id, car, -1);
    game::startDriveAfter(w.people[static_cast<std::size_t>(i)].id, "3,30,90");
  }
  town.host.clearCalls();
  std::size_t calls = 0, frames = 0;
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) game::queueGiveWeapon(w.people[static_cast<std::size_t>(8 + i)].id, 0x1b06d571u + i);
    game::spawnJobsStep();
    game::giveJobsStep();
    game::spawnResultsStep();
    game::settleSpawnedPass();
    for (int i = 0; i < 8; ++i) game::driveAfterJobs()[i].nextCheckAt = 0;  // every job looked at
    game::carFollowPass();
    if (++frames % 256 == 0) {
      state.PauseTiming();
      calls += town.host.totalCalls();
      town.host.clearCalls();
      state.ResumeTiming();
    }
  }
  calls += town.host.totalCalls();
  state.counters["natives_per_frame"] = static_cast<double>(calls) / static_cast<double>(frames);
}

void takeCar256(benchmark::State& state) {
  Town town;
  auto& w = town.host.world();
  w.vehicles.clear();
  for (int i = 0; i < 256; ++i) {
    const EntityId car =
        w.addVehicle({100.0f + static_cast<float>(i % 16) * 4.0f, 230.0f + static_cast<float>(i / 16) * 4.0f, 30.0f});
    w.findVehicle(car)->vehicleClass = 8;  // every car tested to its class, none taken
    const EntityId driver = w.addPerson({0, 0, 0});
    w.seat(driver, car, -1);
  }
  town.host.clearCalls();
  std::size_t calls = 0, runs = 0;
  for (auto _ : state) {
    char line[] = "TAKECAR\tb\t10\t200\t4";
    corvane::plugin::dispatchCommand(line);
    if (++runs % 64 == 0) {
      state.PauseTiming();
      calls += town.host.totalCalls();
      town.host.clearCalls();
      state.ResumeTiming();
    }
  }
  calls += town.host.totalCalls();
  state.counters["natives_per_command"] = static_cast<double>(calls) / static_cast<double>(runs);
}

BENCHMARK(frameJobs)->Name("frame_6_spawn_4_give_8_car_follow")->Unit(benchmark::kMicrosecond);
BENCHMARK(takeCar256)->Name("takecar_256_listed_cars")->Unit(benchmark::kMicrosecond);

}  // namespace
