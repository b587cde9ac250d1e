// The rides and car looks inside the plug-in against the simulated game: one ready frame's sections of
// this part (the fitting jobs, the kept seat, hop-in and the passenger's radio) with the player on foot
// near eight companions' cars and 160 people the plug-in keeps, with the clock standing (nothing
// changes, no car check due) and moving 16 ms a frame (the car check every 100 ms); and one VLOOK over
// the 504 part keys. The simulated game's answers are part of the time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/plugin/game/in_process.h"
#include "plugin/game/records.h"
#include "plugin/game/rides.h"
#include "plugin/game/tasks.h"
#include "plugin/host/dispatch.h"
#include "plugin/world/game_build.h"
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
    auto& w = host.world();
    w.people.clear();
    w.vehicles.clear();
    for (int i = 0; i < 8; ++i) {  // the companions' cars, 8 to 15 m away
      EntityId car = w.addVehicle({108.0f + static_cast<float>(i), 200.0f, 30.0f});
      EntityId driver = w.addPerson({108.0f + static_cast<float>(i), 200.0f, 30.0f});
      w.seat(driver, car, -1);
      game::claimCompanionSlot(driver, false);
    }
    for (int i = 0; i < 160; ++i)
      game::rememberSpawnedPerson(
          w.addPerson({150.0f + static_cast<float>(i % 16), 150.0f + static_cast<float>(i / 16), 30.0f}));
    SimHost::advance(10'000);  // long after the player was last in a car
  }
  ~Town() {
    game::resetGameRecords();
    corvane::bench::uninstallPlugin();
  }
  void frame() {
    game::fitJobsStep();
    game::keptSeatStep();
    game::hopInStep();
    game::radioMenuStep();
  }
};

void rideSections(benchmark::State& state, std::uint64_t msPerFrame) {
  Town town;
  town.frame();
  town.host.clearCalls();
  std::size_t calls = 0, frames = 0;
  for (auto _ : state) {
    town.frame();
    SimHost::advance(msPerFrame);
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

void vehicleLook(benchmark::State& state) {
  Town town;
  auto& w = town.host.world();
  EntityId car = w.vehicles[0].id;
  const auto& keys = corvane::plugin::world::build::kPartKeys.keys;
  for (int i = 0; i < corvane::plugin::world::build::kPartKeyCount; i += 8) w.vehicles[0].parts[keys[i]] = 3;
  std::string line = "VLOOK\tb\t" + [&] {
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(car.first),
                  static_cast<unsigned long long>(car.second));
    return std::string(text);
  }();
  town.host.clearCalls();
  std::size_t calls = 0, runs = 0;
  for (auto _ : state) {
    std::string copy = line;  // the dispatcher cuts the line in place
    corvane::plugin::dispatchCommand(copy.data());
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

BENCHMARK_CAPTURE(rideSections, standing, 0)
    ->Name("ride_sections_8_companion_cars_160_kept_clock_standing")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(rideSections, moving, 16)
    ->Name("ride_sections_8_companion_cars_160_kept_16ms_frames")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(vehicleLook)->Name("vlook_504_part_keys")->Unit(benchmark::kMicrosecond);

}  // namespace
