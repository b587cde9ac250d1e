// The cost of one snapshot pass in the simulated game, linked to a pipe server: 32 people and 12
// vehicles around the player. Every measured frame builds one snapshot (the frame time equals the 250 ms
// cadence); the native calls of a pass are counted. The time includes the simulated host's answers; each
// iteration also runs a pass in which the host answers every call twice, and the difference between the
// two is the host's share ("host_us"), the rest the plug-in's own ("plugin_us").
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/pipe.h"
#include "tests/support/build_paths.h"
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
  std::filesystem::copy_file(corvane::test::builtFile("corvane_plugin"), plugins / "Corvane-snap.so");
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
  auto pass = [&](int answers) {
    host.setAnswerRepeat(answers);
    auto start = std::chrono::steady_clock::now();
    host.runFrame();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (answers == 1) calls = host.totalCalls();
    host.clearCalls();
    drain();
    return took.count();
  };
  double once = 0, twice = 0;
  for (auto _ : state) {
    double t = pass(1);
    state.SetIterationTime(t);
    once += t;
    twice += pass(2);
  }
  auto n = static_cast<double>(state.iterations());
  state.counters["natives"] = static_cast<double>(calls);
  state.counters["host_us"] = (twice - once) / n * 1e6;
  state.counters["plugin_us"] = (2 * once - twice) / n * 1e6;
}
BENCHMARK(snapshotPass)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
