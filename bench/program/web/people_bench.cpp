// The people pages with 5,000 people known, all persistent: the list of people and the persistent list
// through the installed program's route table, and the copy of all records that holds the NPC store's
// lock (the only part of either route that does).
#include <benchmark/benchmark.h>

#include <string>

#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/npcs/npcstore.h"
#include "program/web/install.h"
#include "program/web/server.h"
#include "tests/support/temp_folder.h"

namespace corvane::web {
namespace {

constexpr int kPeople = 5000;

struct Site {
  Site() {
    Program& program = Program::current();
    program.setFolder(folder.path());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    install(program);
    routes = buildRouteTable();
    std::lock_guard lock(npcs::storeMutex());
    for (int i = 0; i < kPeople; ++i) {
      auto npc = std::make_shared<npcs::NPC>();
      npc->Key = "cv:" + std::to_string(i);
      npc->ID = std::string(28, '0') + std::to_string(1000 + i % 9000);
      npc->CVID = "cv-" + std::to_string(10000 + i);
      npc->Name = "Person " + std::to_string(i);
      npc->LastSeen = Time(SystemTime(std::chrono::seconds(1'700'000'000 + i)));
      npc->Memories = {"met the player at the docks", "owes Vic fifty dollars"};
      for (int l = 0; l < 10; ++l) npc->History.push_back({timeNow(), "Vic", "Seen anything strange around here lately?"});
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

void route(benchmark::State& state, const char* target) {
  Site& s = site();
  std::size_t bytes = 0;
  for (auto _ : state) {
    Request request = Request::make("GET", target, {});
    Reply reply;
    s.routes.dispatch(request, reply);
    if (reply.status() != 200) state.SkipWithError("the route failed");
    bytes = reply.body().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_People5000(benchmark::State& state) { route(state, "/api/npcs"); }
BENCHMARK(BM_People5000)->Unit(benchmark::kMillisecond);

void BM_Persistent5000(benchmark::State& state) { route(state, "/api/fw/persistent"); }
BENCHMARK(BM_Persistent5000)->Unit(benchmark::kMillisecond);

// allNPCs copies under the store lock and sorts after it: the copy is the lock's hold time.
void BM_StoreLockHoldCopy5000(benchmark::State& state) {
  (void)site();
  for (auto _ : state) {
    std::vector<npcs::NPC> copies;
    {
      std::lock_guard lock(npcs::storeMutex());
      copies.reserve(npcs::storeMaps().records.size());
      for (const auto& [key, npc] : npcs::storeMaps().records) copies.push_back(*npc);
    }
    benchmark::DoNotOptimize(copies.data());
  }
}
BENCHMARK(BM_StoreLockHoldCopy5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::web
