// The trait texts every prompt of every speaker asks for several times: the seed, the lens and the
// place kind (cached per 8 m cell).
#include <benchmark/benchmark.h>

#include "program/base/program.h"
#include "program/gamedata/data.h"
#include "program/persona/places.h"
#include "program/persona/traits.h"

namespace corvane::persona {
namespace {

// Only these fields are set and the rest keep their defaults, so every run measures the same
// person.
npcs::NPC person() {
  npcs::NPC n;
  n.Key = "0123456789ABCDEF0123456789ABCDEF";
  n.UUID = "0b5e7c1e-2f6a-4c1d-9a55-3f7f2b8c9d10";
  n.Name = "Rosa Diaz";
  n.Age = 31;
  n.Group = "GANG_1";
  n.Occupation = "bartender";
  n.FirstSocial = 2;
  return n;
}

void seededTraitsOfOnePerson(benchmark::State& state) {
  // Built before the loop, so that filling the record is not part of the measured time.
  npcs::NPC n = person();
  for (auto _ : state) benchmark::DoNotOptimize(seededTraits(n));
}
BENCHMARK(seededTraitsOfOnePerson);

void lensOfOnePerson(benchmark::State& state) {
  npcs::NPC n = person();
  for (auto _ : state) benchmark::DoNotOptimize(traitsLens(12, n));
}
BENCHMARK(lensOfOnePerson);

void placeKindOfACachedCell(benchmark::State& state) {
  Program program;
  std::vector<Place> list;
  // The places run along a slanted line from (0, 0) to (38987, 20993), the two categories
  // alternating; nearest to the point asked for is number 9 at (117, 63), about 41 m away.
  for (int i = 0; i < 3000; ++i) {
    Place p;
    p.Name = "Place " + std::to_string(i);
    p.Category = i % 2 ? "Food & Drink" : "Shops";
    p.X = i * 13.0;
    p.Y = i * 7.0;
    list.push_back(std::move(p));
  }
  addPlaces(std::move(list));
  (void)placeKind(0, 100, 100);
  for (auto _ : state) benchmark::DoNotOptimize(placeKind(0, 100, 100));
}
BENCHMARK(placeKindOfACachedCell);

void placeKindOfANewCell(benchmark::State& state) {
  Program program;
  std::vector<Place> list;
  for (int i = 0; i < 3000; ++i) {
    Place p;
    p.Name = "Place " + std::to_string(i);
    p.Category = "Shops";
    p.X = i * 13.0;
    p.Y = i * 7.0;
    list.push_back(std::move(p));
  }
  addPlaces(std::move(list));
  double x = 0;
  // x grows before the call, so the first query is at 8 and each later one lies a full cell width
  // further, never in a cell this loop has asked for; from the 4,874th on, x is beyond the last
  // place.
  for (auto _ : state) benchmark::DoNotOptimize(placeKind(0, x += 8, 0));
}
BENCHMARK(placeKindOfANewCell);

}  // namespace
}  // namespace corvane::persona
