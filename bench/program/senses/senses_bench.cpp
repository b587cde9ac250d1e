// The place model over 5,000 places (the location of a point, a street from the place names, a place
// named in talk) and the senses' detectors on a steady snapshot of 32 people, every 250 ms on the line
// consumer.
#include <benchmark/benchmark.h>

#include <random>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/detect.h"
#include "program/gamedata/data.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/senses/install.h"
#include "program/senses/places.h"
#include "program/senses/player_state.h"
#include "program/senses/sense_events.h"
#include "program/senses/watchers.h"
#include "tests/support/temp_folder.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::senses {
namespace {

constexpr std::string_view kRegions[] = {"Vice City", "Vice Beach", "Towns", "Keys & Islands", "Counties & Wilderness"};
constexpr std::string_view kCategories[] = {"Shops", "Food & Drink", "Homes & Apartments", "Parks", "Services"};
constexpr std::string_view kWords[] = {"Palm", "Ocean", "Sunset", "Harbor", "Coral",
                                       "Bay",  "Grand", "Little", "Old",    "Royal"};
constexpr std::string_view kKinds[] = {"Court", "Plaza", "Diner", "Motel", "Street", "Market", "Park", "Avenue"};

struct World {
  World() {
    install(Program::current());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    // 5,000 places over a 20 km square, a few in eight named like streets.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-10000, 10000);
    std::vector<Place> list;
    for (int i = 0; i < 5000; ++i) {
      Place p;
      p.X = coordinate(random);
      p.Y = coordinate(random);
      p.Region = std::string(kRegions[i % 5]);
      p.District = "District " + std::to_string(i % 40);
      p.Category = std::string(kCategories[i % 5]);
      p.Name = std::string(kWords[i % 10]) + " " + std::string(kWords[(i / 10) % 10]) + " " +
               std::string(kKinds[(i / 100) % 8]) + " " + std::to_string(i);
      p.Area = p.District;
      list.push_back(std::move(p));
    }
    addPlaces(std::move(list));
    std::string line = standin::snapshotLine(1000, 1000, true, 32, 12, 2);
    handleGameLine(line);
    steady = *parseSnapshot(line);
  }
  test::TempFolder folder{"sensesbench"};
  Snapshot steady;
};

World& world() {
  static World w;
  return w;
}

void LocationAt(benchmark::State& state) {
  world();
  double x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(locationAt(0, 0, 0, x, 1234));
    x += 7;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LocationAt);

// A street hash without a label or a name in the street table: the street-like places nearby.
void StreetFallback(benchmark::State& state) {
  world();
  double x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(streetName(0x12345678, x, -2000));
    x += 7;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StreetFallback);

void ResolvePlace(benchmark::State& state) {
  world();
  const char* queries[] = {"the coral harbor market", "Palm Bay Diner 1234", "sunset plaza", "nowhere at all"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(resolvePlace(queries[i++ % 4]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ResolvePlace);

// The senses' four detectors of this build on a snapshot of 32 people that did not change.
void SenseDetectorsSteady(benchmark::State& state) {
  const Snapshot& s = world().steady;
  events::PeopleById people;
  for (const auto& p : s.Peds) people.insert_or_assign(std::string_view(p.ID), &p);
  for (auto _ : state) {
    detectSenseEvents(s, s, people);
    watchWanted(s, s);
    watchArea(s);
    detectPlayerState(s, s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SenseDetectorsSteady);

}  // namespace
}  // namespace corvane::senses
