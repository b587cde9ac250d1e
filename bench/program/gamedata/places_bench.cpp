// The place scans that run on every snapshot, over a map-sized set of 5,000 places and 5,000 spots.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

#include "program/gamedata/data.h"
#include "program/gamedata/runtimedata.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// Shared by the place list and the spot file, so both scans run over the same number of entries.
constexpr int kCount = 5000;
constexpr double kMapHalfWidth = 4000;  // an 8 km square

// The fixed seed gives the same list on every run. District and region are alike for all places,
// so the entries differ only in number and position.
std::vector<Place> makePlaces() {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-kMapHalfWidth, kMapHalfWidth);
  std::vector<Place> list(kCount);
  for (int i = 0; i < kCount; ++i) {
    list[i].Name = fmt::format("Place {}", i);
    list[i].District = "District";
    list[i].Region = "Region";
    list[i].X = coordinate(random);
    list[i].Y = coordinate(random);
  }
  return list;
}

void describeLocation5000(benchmark::State& state) {
  auto list = makePlaces();
  // A seed other than the list's 7: the same one would replay the places' own coordinates as
  // queries.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(-kMapHalfWidth, kMapHalfWidth);
  for (auto _ : state)
    benchmark::DoNotOptimize(describeLocationIn(list, false, coordinate(random), coordinate(random)));
}
BENCHMARK(describeLocation5000);

// The spots go through a real runtime folder, as the program reads them.
void loadSpots() {
  // Static, so the folder outlives this call; a repeated call rewrites the same files, as the seed
  // is fixed.
  static test::TempFolder folder("corvane-bench");
  std::mt19937 random(5);
  std::uniform_real_distribution<double> coordinate(-kMapHalfWidth, kMapHalfWidth);
  std::filesystem::create_directories(folder / "locations");
  // Only the header row: the folder holds no streets.
  test::writeFile(folder / "streets.tsv", "hash\tname\n");
  std::string food = "name\tx\ty\tz\n";
  for (int i = 0; i < kCount; ++i)
    food += fmt::format("Spot {}\t{}\t{}\t0\n", i, coordinate(random), coordinate(random));
  test::writeFile(folder / "locations" / "food.tsv", food);
  loadRuntimeDataFrom(folder.path());
}

void spotsNear5000(benchmark::State& state) {
  loadSpots();
  std::mt19937 random(13);
  std::uniform_real_distribution<double> coordinate(-kMapHalfWidth, kMapHalfWidth);
  // At 5,000 spots on 64 square km, a circle of radius 100 covers about 2.5 spots on average and
  // one of 500 about 61, fewer at the edges.
  const double radius = static_cast<double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(spotsNear(6, {}, coordinate(random), coordinate(random), radius));
}
BENCHMARK(spotsNear5000)->Arg(100)->Arg(500);

}  // namespace
}  // namespace corvane
