// The people pages with 5,000 people known, all persistent: the list of people and the persistent list
// through the installed program's route table, and the copies of the records that hold the NPC store's
// lock (the only part of either route that does).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/program/web/route_bench.h"
#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/npcs/npcstore.h"
#include "program/web/character_routes.h"
#include "program/web/install.h"
#include "program/web/server.h"
#include "tests/support/temp_folder.h"

namespace corvane::web {
namespace {

constexpr int kPeople = 5000;

struct Site {
  Site() {
    routes = installedRoutes(folder.path());
    std::lock_guard lock(npcs::storeMutex());
    for (int i = 0; i < kPeople; ++i) {
      auto npc = std::make_shared<npcs::NPC>();
      npc->Key = "cv:" + std::to_string(i);
      npc->ID = std::string(28, '0') + std::to_string(1000 + i % 9000);
      npc->CVID = "cv-" + std::to_string(10000 + i);
      npc->Name = "Person " + std::to_string(i);
      npc->LastSeen = Time(SystemTime(std::chrono::seconds(1'700'000'000 + i)));
      npc->Memories = {"met the player at the docks", "owes Vic fifty dollars"};
      for (int l = 0; l < 10; ++l)
        npc->History.push_back({timeNow(), "Vic", "Seen anything strange around here lately?"});
      npc->Bio.emplace();
      npc->Bio->Summary = "A dock worker who knows everybody on the waterfront.";
      npcs::storeMaps().records[npc->Key] = npc;
    }
  }
  test::TempFolder folder{"people-bench"};
  Routes routes;
};

Site& site() {
  static Site s;
  return s;
}

void route(benchmark::State& state, const char* target) { benchRoute(state, site().routes, target); }

void BM_People5000(benchmark::State& state) { route(state, "/api/npcs"); }
BENCHMARK(BM_People5000)->Unit(benchmark::kMillisecond);

void BM_Persistent5000(benchmark::State& state) { route(state, "/api/fw/persistent"); }
BENCHMARK(BM_Persistent5000)->Unit(benchmark::kMillisecond);

// The routes copy the records a chunk at a time under the store lock: one chunk's copy is the longest
// hold, the whole copy the sum of the holds.
void BM_StoreLockHoldOneChunk(benchmark::State& state) {
  (void)site();
  std::vector<std::shared_ptr<npcs::NPC>> records;
  {
    std::lock_guard lock(npcs::storeMutex());
    for (const auto& [key, npc] : npcs::storeMaps().records) records.push_back(npc);
  }
  for (auto _ : state) {
    std::vector<npcs::NPC> copies;
    copies.reserve(kCopyChunk);
    std::lock_guard lock(npcs::storeMutex());
    for (std::size_t i = 0; i < kCopyChunk; ++i) copies.push_back(*records[i]);
    benchmark::DoNotOptimize(copies.data());
  }
}
BENCHMARK(BM_StoreLockHoldOneChunk)->Unit(benchmark::kMillisecond);

void BM_CopyPeople5000(benchmark::State& state) {
  (void)site();
  for (auto _ : state) benchmark::DoNotOptimize(copyPeople().size());
}
BENCHMARK(BM_CopyPeople5000)->Unit(benchmark::kMillisecond);

// The dashboard's people list: the whole list, and the poll of a page that holds the current version
// (304, no body; the rows are still built to see that nothing changed).
void BM_PeopleList5000(benchmark::State& state) { route(state, "/api/fw/npclist"); }
BENCHMARK(BM_PeopleList5000)->Unit(benchmark::kMillisecond);

void BM_PeopleListUnchanged5000(benchmark::State& state) {
  auto& routes = site().routes;
  Request first = Request::make("GET", "/api/fw/npclist?changes=1", {});
  Reply whole;
  routes.dispatch(first, whole);
  Headers held;
  held.set("If-None-Match", whole.header("ETag"));
  for (auto _ : state) {
    Request request = Request::make("GET", "/api/fw/npclist?changes=1", {}, held);
    Reply reply;
    routes.dispatch(request, reply);
    if (reply.status() != 304) state.SkipWithError("the poll was not answered 304");
  }
}
BENCHMARK(BM_PeopleListUnchanged5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::web
