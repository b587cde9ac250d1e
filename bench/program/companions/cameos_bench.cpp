// The cameo's list of candidates: persistentNear over 5,000 persistent characters, each with a
// biography address, a quick home, a four-entry day and a last position spread over a 6 km town, with
// 40 people in the snapshot. The target is under 5 ms a call.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "program/base/program.h"
#include "program/companions/cameos.h"
#include "program/companions/install.h"
#include "program/npcs/npcstore.h"

namespace corvane::companions {
namespace {

std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'C') + digits;
}

// A point of the town for the i-th person's j-th place, on a spread-out lattice.
double spread(int i, int j, int scale) { return static_cast<double>(((i * 37 + j * 101) * scale) % 6000) - 3000; }

void fillPersistent(int count) {
  npcs::StoreMaps maps;
  for (int i = 0; i < count; ++i) {
    npcs::PedFacts facts;
    facts.ID = entity(i);
    facts.Human = true;
    facts.Male = i % 2 == 0;
    facts.MK = "00000000ABCD" + std::to_string(1000 + i % 40);
    auto n = std::make_shared<npcs::NPC>(npcs::newNPC(facts));
    n->CVID = "cv-" + std::to_string(100000 + i);
    n->ModelKey = facts.MK;
    n->ModelName = "a_m_y_beach_01";
    n->Police = i % 50 == 0;
    n->Bio.emplace();
    n->Bio->Summary = std::string(400, 's');
    n->Bio->Address = Json{{"text", "12 Ocean Drive"}, {"x", spread(i, 0, 7)}, {"y", spread(i, 0, 13)}, {"z", 10}};
    n->Quick.emplace();
    n->Quick->Home = Json{{"x", spread(i, 1, 7)}, {"y", spread(i, 1, 13)}, {"z", 10}};
    Json day = Json::array();
    for (int j = 0; j < 4; ++j)
      day.push_back(Json{{"startTime", 6 + 4 * j},
                         {"category", j == 1 ? "work" : "relax"},
                         {"locationName", "a place"},
                         {"locationCoords", {spread(i, j + 2, 7), spread(i, j + 2, 13), 10}}});
    n->Quick->Schedule = std::move(day);
    n->LastPos = {spread(i, 9, 7), spread(i, 9, 13), 10};
    maps.ids[n->ID] = n->Key;
    maps.records[n->Key] = std::move(n);
  }
  std::lock_guard lock(npcs::storeMutex());
  npcs::storeMaps() = std::move(maps);
}

void PersistentNear5000(benchmark::State& state) {
  static const bool ready = [] {
    install(Program::current());
    fillPersistent(5000);
    return true;
  }();
  (void)ready;
  Snapshot world;
  for (int i = 0; i < 40; ++i) {
    Ped p;
    p.ID = entity(i * 100);
    p.X = i, p.Y = -i;
    world.Peds.push_back(std::move(p));
  }
  std::size_t found = 0;
  for (auto _ : state) {
    auto near = persistentNear(world, 120, -40, static_cast<double>(state.range(0)));
    found = near.size();
    benchmark::DoNotOptimize(near);
  }
  state.counters["found"] = static_cast<double>(found);
}
// No radius (the scan alone), the cameo's own 300 m, and a wide radius that lists most people.
BENCHMARK(PersistentNear5000)->Arg(0)->Arg(300)->Arg(1500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::companions
