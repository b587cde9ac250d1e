// What the world's talk of its own costs on the tasks that cannot wait: the awareness's comparison of each
// snapshot with the one before (on the pipe's task, with 60 people and 20 vehicles around, some of them
// getting in and out and pulling away), and the Game Master's search for a pair among 60 people.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/config/config.h"
#include "program/dialogue/awareness.h"
#include "program/dialogue/gamemaster.h"
#include "program/dialogue/install.h"
#include "program/link/snapshot.h"
#include "tests/support/temp_folder.h"

namespace corvane::dialogue {
namespace {

std::string id(char kind, int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), kind) + digits;
}

// A snapshot of a busy street: people within 15 m of the player, a few in cars; vehicles within 40 m.
// The phase flips who sits in a car and which cars move, so every comparison finds a few happenings.
SnapshotPtr street(int phase) {
  Snapshot s;
  s.ReceivedAt = clock().now();
  for (int i = 0; i < 60; ++i) {
    Ped p;
    p.ID = id('P', i);
    p.X = (i % 10) * 1.5;
    p.Y = (i / 10) * 2.0;
    p.Human = true;
    p.HP = 150;
    p.Veh = (i % 15 == 0) == (phase % 2 == 0);
    p.Scnt = i % 20 == 0 ? phase : 0;
    s.Peds.push_back(std::move(p));
  }
  for (int i = 0; i < 20; ++i) {
    VehInfo v;
    v.ID = id('V', i);
    v.X = 5 + i * 1.8;
    v.Y = -6;
    v.Sp = (i % 5 == 0 && phase % 2 == 1) ? 6 : 0;
    v.Siren = i == 3 && phase % 4 == 1;
    s.Vehs.push_back(std::move(v));
  }
  return std::make_shared<const Snapshot>(std::move(s));
}

struct Setup {
  test::TempFolder folder;
  Setup() {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    install(Program::current());
  }
};

void AwarenessPerSnapshot(benchmark::State& state) {
  static Setup setup;
  std::vector<SnapshotPtr> frames;
  for (int phase = 0; phase < 8; ++phase) frames.push_back(street(phase));
  std::size_t i = 0;
  for (auto _ : state) {
    awOnSnapshot(frames[i++ % frames.size()]);
  }
  state.SetLabel(fmt::format("{} happenings kept", happenings().size()));
}
BENCHMARK(AwarenessPerSnapshot);

void GameMasterPairSearch(benchmark::State& state) {
  static Setup setup;
  // Everyone near enough to take part: the search looks at every two of them.
  updateConfig([](Config& c) { c.NearbyRadius = 30; });
  SnapshotPtr world = street(0);
  std::size_t pairs = 0;
  for (auto _ : state) {
    auto found = gmPairs(*world);
    pairs = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(fmt::format("{} pairs", pairs));
}
BENCHMARK(GameMasterPairSearch);

}  // namespace
}  // namespace corvane::dialogue
