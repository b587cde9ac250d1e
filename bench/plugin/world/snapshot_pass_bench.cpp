// The plug-in's cost of one snapshot pass in the simulated game, linked to a pipe server: 32 people
// and 12 vehicles around the player. Every measured frame builds one snapshot (the frame time equals
// the 250 ms cadence); the native calls of a pass are counted. The simulated host records every call,
// so the figure includes the host's own bookkeeping.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/pipe.h"
#include "tests/support/temp_folder.h"
#include "tools/simhost/sim_host.h"

namespace {

using corvane::simhost::SimHost;

void snapshotPass(benchmark::State& state) {
  corvane::test::TempFolder root{"corvane-bench"};
  auto runtime = root / "run";
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  ::setenv("CORVANE_RUNTIME_DIR", runtime.c_str(), 1);
  auto plugins = root / "game" / "plugins";
  std::filesystem::create_directories(plugins / "Corvane");
  std::filesystem::copy_file(CORVANE_PLUGIN_PATH, plugins / "Corvane-snap.so");
  auto server = std::move(*corvane::platform::createPipeServer(corvane::platform::kPipeName));

  SimHost host;
  auto& world = host.world();
  world.people.clear();
  world.vehicles.clear();
  for (int i = 0; i < 32; ++i)
    world.addPerson({100.0f + static_cast<float>(i % 8) * 5.0f, 200.0f + static_cast<float>(i / 8) * 8.0f, 30.0f});
  for (int i = 0; i < 12; ++i) world.addVehicle({90.0f + static_cast<float>(i) * 4.0f, 215.0f, 30.0f});
  std::string error;
  if (!host.load(plugins / "Corvane-snap.so", error) || host.init() != 0) std::abort();
  {
    std::jthread accept([&] { (void)server->waitForClient({}); });
    host.runFrame();
  }
  char buffer[1 << 16];
  auto drain = [&] {
    while (true) {
      auto n = server->read(buffer);
      if (!n || *n == 0) return;
    }
  };
  host.setFrameMs(250);
  host.runFrames(40);  // past the readiness hold
  drain();
  host.clearCalls();
  std::size_t calls = 0;
  for (auto _ : state) {
    host.runFrame();
    state.PauseTiming();
    calls = host.totalCalls();
    host.clearCalls();
    drain();
    state.ResumeTiming();
  }
  state.counters["natives"] = static_cast<double>(calls);
}
BENCHMARK(snapshotPass)->Unit(benchmark::kMicrosecond);

}  // namespace
