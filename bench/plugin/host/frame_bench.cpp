// The cost of one frame of the plug-in in the simulated host, linked to a program: with nothing to do,
// and with a burst of commands waiting on the pipe.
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

struct LinkedPlugin {
  corvane::test::TempFolder root{"corvane-bench"};
  std::unique_ptr<corvane::platform::PipeServer> server;
  SimHost host;

  explicit LinkedPlugin(const std::string& name) {
    auto runtime = root / "run";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("CORVANE_RUNTIME_DIR", runtime.c_str(), 1);
    auto plugins = root / "game" / "plugins";
    std::filesystem::create_directories(plugins / "Corvane");
    std::filesystem::copy_file(CORVANE_PLUGIN_PATH, plugins / name);
    server = std::move(*corvane::platform::createPipeServer(corvane::platform::kPipeName));
    std::string error;
    if (!host.load(plugins / name, error) || host.init() != 0) std::abort();
    std::jthread accept([&] { (void)server->waitForClient({}); });
    host.runFrame();
  }
  // Reads and throws away what the plug-in sent.
  void drain() {
    char buffer[65536];
    while (true) {
      auto n = server->read(buffer);
      if (!n || *n == 0) return;
    }
  }
};

void idleFrame(benchmark::State& state) {
  LinkedPlugin linked("Corvane-idle.so");
  linked.host.runFrames(10);
  linked.drain();
  for (auto _ : state) linked.host.runFrame();
}
BENCHMARK(idleFrame);

void commandBurstFrame(benchmark::State& state) {
  LinkedPlugin linked("Corvane-burst.so");
  linked.host.runFrames(10);
  linked.drain();
  std::string burst;
  while (burst.size() < 60'000) {
    burst += "NATOFF\t0x1122334455667788\n";
    burst += "R\t0.1\t0.2\t0.3\t0.4\tff00ffff\n";
    burst += "MUTE\t1\t0\tall\n";
    burst += "unknownword\targ\n";
  }
  for (auto _ : state) {
    state.PauseTiming();
    (void)linked.server->write(burst);
    state.ResumeTiming();
    linked.host.runFrame();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * burst.size()));
  state.counters["commands"] = static_cast<double>(std::count(burst.begin(), burst.end(), '\n'));
}
BENCHMARK(commandBurstFrame);

}  // namespace
