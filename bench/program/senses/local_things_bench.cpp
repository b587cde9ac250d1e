// The things to do for one person among 32 people (eight of them in scenarios) with 2,000 usable spots
// and 2,000 shops and places in the runtime data (target 100 µs).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/snapshot.h"
#include "program/senses/extras.h"
#include "program/senses/install.h"
#include "program/senses/local_things.h"
#include "tests/support/temp_folder.h"

namespace corvane::senses {
namespace {

// Times localThingsFor for the first person of a small crowd, against places loaded from generated
// TSV files. The constructor writes those files into a temporary folder, runs both loaders on it
// and then fills the world, which is handed straight to the call and not published as the current
// snapshot.
struct Fixture {
  test::TempFolder folder{"localbench"};
  Snapshot world;
  Fixture() {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    install(Program::current());
    loadChain();
    const auto runtime = folder.path() / "runtime";
    std::filesystem::create_directories(runtime / "locations");
    std::ofstream(runtime / "streets.tsv") << "hash\tname\n00C0FFEE\tOcean Drive\n";
    std::string scenarios = "hash\tname\n", spots = "name\tx\ty\tz\n", shops = "name\tx\ty\tz\n";
    for (int i = 0; i < 8; ++i) scenarios += fmt::format("{:08X}\tWORLD_HUMAN_THING_{}\n", 0x2000 + i, i);
    for (int i = 0; i < 2000; ++i) {
      // Spots form a grid of 100 columns and 20 rows, 3 apart, with x from -150 to 147 and y from
      // -30 to 27; spot 1050 lands on 0, 0.
      spots += fmt::format("Spot {}\t{}\t{}\t0\n", i, (i % 100) * 3 - 150, (i / 100) * 3 - 30);
      shops += fmt::format("Shop {}\t{}\t{}\t0\n", i, (i % 50) * 8 - 200, (i / 50) * 8 - 160);
    }
    // Each stream is a temporary that closes at the end of its statement, so its text is written
    // out before the loaders open the file.
    std::ofstream(runtime / "scenarios.tsv") << scenarios;
    std::ofstream(runtime / "locations" / "interactables.tsv") << spots;
    std::ofstream(runtime / "locations" / "convenience_stores.tsv") << shops;
    loadRuntimeDataFrom(runtime);
    loadRuntimeExtrasFrom(runtime);
    for (int i = 0; i < 32; ++i) {
      Ped p;
      p.ID = fmt::format("{:032X}", 0xC000 + i);
      p.Human = true;
      p.X = i % 8 * 2.0;
      p.Y = i / 8 * 2.0;
      p.HP = 200;
      // People 1, 5, 9 and so on up to 29 get 0x2000 to 0x2007, the eight hashes written to
      // scenarios.tsv.
      if (i % 4 == 1) p.Scnt = 0x2000 + i / 4;
      world.Peds.push_back(p);
    }
  }
};

void LocalThingsFor(benchmark::State& state) {
  static Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(localThingsFor(f.world, f.world.Peds.front()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LocalThingsFor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::senses
