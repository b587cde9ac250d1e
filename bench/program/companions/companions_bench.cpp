// The companions' per-second work: a together sample with 100 people within 60 m of the player, one
// reconciliation pass with 100 people of whom 20 are companions, and the lines the package task sends
// when the game has dropped all 20 of them (each is called back at most every 4 s; the drivers among
// them are told to keep their cars every 20 s).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/companions/companionpkgs.h"
#include "program/companions/install.h"
#include "program/companions/package_task.h"
#include "program/companions/packages.h"
#include "program/companions/together.h"
#include "program/config/config.h"
#include "program/link/link_server.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "tests/support/temp_folder.h"

namespace corvane::companions {
namespace {

std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'B') + digits;
}

// 100 people within 60 m of the player at the origin: fifty couples walking side by side, 1.5 m apart,
// on a grid 8 m wide; the first 20 people are companions (follower and guard flags as the game shows
// them, or dropped), every other companion at the wheel.
Snapshot crowd(int second, bool companionFlags) {
  Snapshot s;
  s.ReceivedAt = clock().now();
  for (int i = 0; i < 100; ++i) {
    const int couple = i / 2;
    Ped p;
    p.ID = entity(i + 1);
    p.Human = true;
    p.Model = 1885233650;
    p.Male = i % 2 == 0;
    p.MK = "0000abcd";
    p.X = -36 + (couple % 10) * 8 + (i % 2) * 1.5 + second * 0.9;
    p.Y = -20 + (couple / 10) * 8;
    if (i < 20) {
      p.Follower = p.Guard = companionFlags;
      p.Veh = p.Drv = i % 2 == 0;
      p.X = 3 + i * 0.5;  // near the player
      p.Y = 2;
    }
    s.Peds.push_back(std::move(p));
  }
  return s;
}

struct Setup {
  Setup() {
    setClock(&manual);
    install(Program::current());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    Snapshot first = crowd(0, true);
    acceptSnapshot(first);  // the records, as the game link makes them
    for (int i = 0; i < 20; ++i) {
      const std::string id = entity(i + 1);
      npcs::withNPC(id, [](npcs::NPC& npc) { npc.Following = npc.Guard = true; });
      npcs::noteFollowChanged(id);
      companionPackages(id, true, true);
    }
    manual.advance(std::chrono::seconds(10));  // every companion settled
  }
  ManualClock manual;
  test::TempFolder folder{"companionsbench"};
};

Setup& setup() {
  static Setup s;
  return s;
}

void TrackTogether100People(benchmark::State& state) {
  auto& s = setup();
  const Snapshot steps[2] = {crowd(0, true), crowd(1, true)};
  int i = 0;
  for (auto _ : state) {
    s.manual.advance(std::chrono::seconds(1));  // one sample a second
    trackTogether(steps[i++ % 2]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TrackTogether100People);

void ReconcileOnePass100People20Companions(benchmark::State& state) {
  setup();
  const Snapshot steady = crowd(0, true);
  for (auto _ : state) syncCompanionPackages(&steady);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReconcileOnePass100People20Companions);

// The package task's passes over 60 s of the program's clock with all 20 companions dropped by the
// game; the counter is the lines sent per second of that time.
void PackageTaskLinesWith20DroppedCompanions(benchmark::State& state) {
  auto& s = setup();
  std::uint64_t lines = 0, seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    acceptSnapshot(crowd(0, false));
    const std::uint64_t before = linkCounters().commandsQueued;
    state.ResumeTiming();
    for (int second = 0; second < 60; ++second) {
      s.manual.advance(std::chrono::seconds(1));
      packagesTick();
    }
    state.PauseTiming();
    lines += linkCounters().commandsQueued - before;
    seconds += 60;
    acceptSnapshot(crowd(0, true));
    state.ResumeTiming();
  }
  state.counters["lines_per_s"] = static_cast<double>(lines) / static_cast<double>(seconds);
}
// A few rounds: without a client the commands wait in the link's bounded queue.
BENCHMARK(PackageTaskLinesWith20DroppedCompanions)->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace
}  // namespace corvane::companions
