// The framework pages' costs: logging one event from eight emitting tasks at once, and the assets page
// and the list of the 40 nearest people, each through the installed program's route table.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "bench/program/web/route_bench.h"
#include "common/joaat.h"
#include "program/actions/action_files.h"
#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/event.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "program/web/install.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/bus_log.h"
#include "program/web/server.h"
#include "tests/support/temp_folder.h"

namespace corvane::web {
namespace {

constexpr int kPeople = 40;

std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'F') + digits;
}

// The installed program with the built-in actions and a snapshot of 40 people around the player, each
// with a record that has lived a little.
struct Site {
  Site() {
    Program& program = Program::current();
    program.setFolder(folder.path());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    (void)updateConfig([](Config& c) { c.PlayerName = "Vic"; });
    loadChain();
    install(program);
    actions::loadActions();
    std::string peds;
    for (int i = 1; i <= kPeople; ++i) {
      if (!peds.empty()) peds += ',';
      peds += fmt::format(R"({{"id":"{}","x":{},"y":{},"z":0,"human":true,"male":{},"hp":180,"grp":{},"model":{}}})",
                          entity(i), (i * 7) % 60, (i * 13) % 40, i % 2 ? "true" : "false",
                          joaat(i % 3 ? "CIVMALE" : "COP"), 1885233650 + i % 4);
    }
    handleGameLine(R"({"t":"snap","player":{"x":0,"y":0,"z":0,"male":true,"hp":200,"maxhp":200},"peds":[)" + peds +
                   "]}");
    for (int i = 1; i <= kPeople; ++i)
      npcs::withNPC(entity(i), [i](npcs::NPC& n) {
        n.Name = "Person " + std::to_string(i);
        for (int l = 0; l < 40; ++l)
          n.History.push_back({timeNow(), "Vic", "Seen anything strange around here lately?"});
      });
    routes = buildRouteTable();
  }
  test::TempFolder folder{"fw-bench"};
  Routes routes;
};

Site& site() {
  static Site s;
  return s;
}

events::Event shots() {
  events::Event event;
  event.ID = 1;
  event.Type = "gunfire";
  event.Text = "Shots near Ocean Drive.";
  event.Originator = entity(1);
  event.Data = events::Frozen<Json>(Json{{"weapon", "pistol"}, {"shots", 3}});
  return event;
}

void BM_LogBusEvent(benchmark::State& state) {
  (void)site();
  const events::Event event = shots();
  for (auto _ : state) logBus(event);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogBusEvent)->Threads(1)->Threads(8)->UseRealTime();

// The public form alone, which logBus builds before its lock: the share of the cost that is not the log's.
void BM_PublicFormAlone(benchmark::State& state) {
  (void)site();
  const events::Event event = shots();
  for (auto _ : state) benchmark::DoNotOptimize(events::publicJson(event));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PublicFormAlone)->Threads(1)->Threads(8)->UseRealTime();

void route(benchmark::State& state, const char* target) { benchRoute(state, site().routes, target); }

void BM_AssetsPage(benchmark::State& state) { route(state, "/api/fw/assets"); }
BENCHMARK(BM_AssetsPage)->Unit(benchmark::kMillisecond);

void BM_NearbyPeople40(benchmark::State& state) { route(state, "/api/fw/npcs"); }
BENCHMARK(BM_NearbyPeople40)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::web
