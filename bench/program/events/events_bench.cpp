// The bus's hot paths: the comparison of two snapshots of 32 people (every 250 ms on the line consumer),
// and events emitted with eight subscribers reading along.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/events/detect.h"
#include "program/events/install.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "tests/support/temp_folder.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::events {
namespace {

struct World {
  World() {
    install(Program::current());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    std::string line = standin::snapshotLine(1000, 1000, true, 32, 12, 2);
    handleGameLine(line);  // the people get their records, as they would have by now
    calm = *parseSnapshot(line);
    busy = calm;
    // Half the people start fighting, fleeing, falling or shooting; the player draws and shoots.
    for (std::size_t i = 0; i < busy.Peds.size(); i += 2) {
      Ped& p = busy.Peds[i];
      switch (i % 8) {
        case 0: p.Combat = true; break;
        case 2: p.Flee = true; break;
        case 4: p.Ragdoll = true; break;
        default:
          p.Shoot = true;
          p.Armed = true;
          break;
      }
    }
    busy.PlayerState.Shooting = true;
    busy.PlayerState.Armed = true;
    busy.PlayerState.Wpn = 453432689;
  }
  test::TempFolder folder{"eventsbench"};
  Snapshot calm, busy;
};

World& world() {
  static World w;
  return w;
}

// Nothing changed between the two snapshots: the common case.
void DetectEventsQuiet(benchmark::State& state) {
  const Snapshot& s = world().calm;
  for (auto _ : state) detectEvents(&s, &s);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DetectEventsQuiet);

// Every call sees half the people change; after the first round the repeats fall within their windows.
void DetectEventsBusy(benchmark::State& state) {
  const Snapshot& a = world().calm;
  const Snapshot& b = world().busy;
  bool forth = true;
  for (auto _ : state) {
    if (forth) detectEvents(&a, &b);
    else detectEvents(&b, &a);
    forth = !forth;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DetectEventsBusy);

// Short-lived events (ring, feed, fan-out) with eight subscribers that read their queues on their own
// tasks: waiting on each queue (every event wakes all eight), or taking what is queued once a
// millisecond (the publisher's own share).
void EmitWithEightSubscribers(benchmark::State& state) {
  (void)world();
  const bool batched = state.range(0) == 1;
  std::vector<EventStream> streams;
  for (int i = 0; i < 8; ++i) streams.push_back(subscribeEvents());
  std::vector<std::jthread> readers;
  for (auto& s : streams)
    readers.emplace_back([q = &s.queue(), batched](std::stop_token stop) {
      while (!stop.stop_requested()) {
        if (!batched) {
          benchmark::DoNotOptimize(q->popFor(std::chrono::milliseconds(20), stop));
          continue;
        }
        while (auto e = q->tryPop()) benchmark::DoNotOptimize(e);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  for (auto _ : state)
    emitEvent({.Type = "fight",
               .Data = Json{{"weapon", "bat"}},
               .Originator = "player",
               .Text = "Vic started a fight",
               .Importance = 3,
               .ShortLived = true});
  for (auto& r : readers) r.request_stop();
  readers.clear();
  std::uint64_t dropped = 0;
  for (auto& s : streams) dropped += s->dropped();
  state.SetItemsProcessed(state.iterations());
  state.counters["lost_per_subscriber"] = static_cast<double>(dropped) / 8.0;
}
BENCHMARK(EmitWithEightSubscribers)->ArgName("batched")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
}  // namespace corvane::events
