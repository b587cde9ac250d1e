// The cost of one frame of the plug-in in the simulated host, linked to a program: with nothing to do,
// and with a burst of commands waiting on the pipe.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "platform/pipe.h"
#include "plugin/host/frame.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_folder.h"
#include "tools/simhost/mod_bus.h"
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
    std::filesystem::copy_file(corvane::test::builtFile("corvane_plugin"), plugins / name);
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

// Frames until the game is ready (8 s of the simulated clock).
void runUntilReady(LinkedPlugin& linked) {
  auto driver = linked.host.function<const corvane::plugin::DriverState* (*)()>("corvaneDriverState")();
  while (!driver->gameReady) linked.host.runFrame();
  linked.drain();
}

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

// 500 command lines of the kinds Corvane.exe sends in a busy moment: a whole HUD draw list, settings, the
// queries it waits for, speech and voices, the game's UI, map icons, key presses and vehicle controls.
std::string mixedBurst() {
  const std::string ana = "0000000200000001"
                          "00000000000000b1";
  const std::string ben = "0000000200000002"
                          "00000000000000b2";
  const std::string car = "0000000300000001"
                          "00000000000000c1";
  const std::vector<std::string> kinds = {
      "FRAME",
      "R\t0.0100\t0.7000\t0.9800\t0.2500\t000000B4",
      "T\t0.5000\t0.7200\t0.0250\tFFFFFFFF\t1\tAna: I told you, the pier closes at nine.",
      "T\t0.5000\t0.7600\t0.0200\tDDDDDDFF\t1\tPress F3 to answer",
      "A\t" + ana + "\t1.9\t-0.02\t0.0220\tFFFFFFFF\tAna",
      "A\t" + ben + "\t1.9\t-0.02\t0.0220\tFFFFFFFF\tBen",
      "I\t0.0200\t0.7100\t0.0600\t0.1000\tFF\tportraits/cv-0001.png",
      "END",
      "EXISTS\tr101\t" + ana,
      "NODE\tr102\t105.00,202.00,30.00",
      "HASWPN\tr103\t" + ana + "\t453432689,2578778090",
      "WPGET\tr104",
      "INTERIOR\tr105\t105.00,202.00,30.00",
      "SPEAK\t" + ana + "\t1",
      "VPLAY\t1\t" + ana + "\tcorvane_voice/v12.wav\t2.0\t40.0\t1.00",
      "BARK\t" + ben + "\tGENERIC_HI",
      "MUTE\t1\t0\tlist",
      "MUTEIDS\t" + ana + "," + ben,
      "RADIUS\t45",
      "UI\tnotice\tAna\tSee you at the pier\t6.0\t\t\t",
      "LMENU\t0\tTalk\x1fGive money\x1fLeave",
      "BLIP\t2\t120.0,180.0,30.0,9a7fb0bf,00ff00ff\tMeet Ana",
      "VKEY\t69\t0\t0\t160",
      "VEHCTL\tlights_on",
      "FWDSPEED\t" + car + "\t12.5",
  };
  std::string burst;
  for (int i = 0; i < 500; ++i) burst += kinds[static_cast<std::size_t>(i) % kinds.size()] + "\n";
  return burst;
}

// The frame that reads and carries out the burst, its replies written to the pipe. The simulated game's
// answers to the natives and the system's pipe work count in. The frame budget of a 60 fps game is
// 16.7 ms; the plug-in's share should stay well under 1 % of it (167 us).
void mixedCommandFrame(benchmark::State& state) {
  LinkedPlugin linked("Corvane-mixed.so");
  linked.host.runFrames(10);
  linked.drain();
  const std::string burst = mixedBurst();
  for (auto _ : state) {
    state.PauseTiming();
    linked.drain();
    linked.host.clearCalls();
    (void)linked.server->write(burst);
    state.ResumeTiming();
    linked.host.runFrame();
  }
  state.counters["commands"] = 500;
}
BENCHMARK(mixedCommandFrame)->Unit(benchmark::kMicrosecond);

// A ready frame with nothing due: the clock stands, so no snapshot, speaking positions or periodic
// section comes round; every gate is still asked. The goal is under 0.01 ms.
void idleReadyFrame(benchmark::State& state) {
  LinkedPlugin linked("Corvane-ready.so");
  runUntilReady(linked);
  linked.host.setFrameMs(0);
  linked.host.runFrames(10);
  for (auto _ : state) {
    linked.host.runFrame();
    if (linked.host.totalCalls() > 100'000) {
      state.PauseTiming();
      linked.host.clearCalls();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(idleReadyFrame)->Unit(benchmark::kMicrosecond);

// The same on the game's 16 ms frames: the snapshot every 250 ms and the other periods included.
void readyFrameOnTheClock(benchmark::State& state) {
  LinkedPlugin linked("Corvane-clock.so");
  runUntilReady(linked);
  for (auto _ : state) {
    linked.host.runFrame();
    if (linked.host.totalCalls() > 100'000) {
      state.PauseTiming();
      linked.host.clearCalls();
      linked.drain();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(readyFrameOnTheClock)->Unit(benchmark::kMicrosecond);

// 200 ACT lines of stance, movement and fight verbs for the three people of the town, read and carried
// out in one ready frame. Well under 1 % of a 60 fps frame (167 us) is the goal. The argument is how
// many times the simulated host answers each native: twice the time at 1 less the time at 2 is the
// plug-in's own share, without the host's answers.
void actBurstFrame(benchmark::State& state) {
  LinkedPlugin linked("Corvane-act" + std::to_string(state.range(0)) + ".so");
  runUntilReady(linked);
  linked.host.setAnswerRepeat(static_cast<int>(state.range(0)));
  linked.host.setFrameMs(0);
  const std::string people[] = {"0000000200000001"
                                "00000000000000b1",
                                "0000000200000002"
                                "00000000000000b2",
                                "0000000200000003"
                                "00000000000000b3"};
  const std::string player(32, '0');
  const std::vector<std::string> verbs = {
      "face	{p}	{t}	",
      "stand_face	{p}	{t}	",
      "approach	{p}	{t}	run",
      "goto	{p}		110,200,30",
      "calm_down	{p}	{t}	",
      "scenario	{p}		0xA98783F1:4000",
      "combat_style	{p}		aggressive",
      "wait	{p}		",
      "tail	{p}	{t}	",
      "clear	{p}		",
  };
  std::string burst;
  for (int i = 0; i < 200; ++i) {
    std::string line = "ACT	" + verbs[static_cast<std::size_t>(i) % verbs.size()];
    auto put = [&](const std::string& key, const std::string& value) {
      for (auto at = line.find(key); at != std::string::npos; at = line.find(key)) line.replace(at, key.size(), value);
    };
    put("{p}", people[i % 3]);
    put("{t}", i % 2 ? player : people[(i + 1) % 3]);
    burst += line + "\n";
  }
  for (auto _ : state) {
    state.PauseTiming();
    linked.drain();
    linked.host.clearCalls();
    (void)linked.server->write(burst);
    state.ResumeTiming();
    linked.host.runFrame();
  }
  state.counters["act_lines"] = 200;
  state.counters["natives"] = static_cast<double>(linked.host.totalCalls()) / static_cast<double>(state.range(0));
}
BENCHMARK(actBurstFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A ready frame a second after the last (the snapshot and every periodic section come round), without
// and with the outside mod bus: 64 named mods listed and 256 new events forwarded. The difference of the
// two is the bus step; its goal is under 0.2 ms.
void secondFrame(benchmark::State& state) {
  bool withBus = state.range(0) != 0;
  LinkedPlugin linked(withBus ? "Corvane-bus.so" : "Corvane-nobus.so");
  std::unique_ptr<corvane::simhost::ModBus> bus;
  if (withBus) {
    bus = std::make_unique<corvane::simhost::ModBus>();
    if (!bus->base()) std::abort();
    for (int i = 0; i < 64; ++i)
      bus->setMod(i, "Mod number " + std::to_string(i), "1.0." + std::to_string(i), 1000u + i);
  }
  runUntilReady(linked);
  linked.host.setFrameMs(0);
  std::vector<std::uint8_t> arguments;
  corvane::simhost::ModBus::addInteger(arguments, 12345);
  corvane::simhost::ModBus::addText(arguments, "a short text");
  for (auto _ : state) {
    state.PauseTiming();
    linked.drain();
    linked.host.clearCalls();
    if (bus)
      for (int i = 0; i < 256; ++i) bus->post(static_cast<std::uint16_t>(i % 64 + 1), "event.name", arguments);
    SimHost::advance(1000);
    state.ResumeTiming();
    linked.host.runFrame();
  }
}
BENCHMARK(secondFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
