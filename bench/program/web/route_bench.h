// One GET route answered again and again through the routes, as the dashboard's benchmarks time it, and
// the installed program whose routes they time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/messages.h"
#include "program/web/install.h"
#include "program/web/routes.h"
#include "program/web/server.h"

namespace corvane::web {

// Times GET target on routes; the reply's size goes to the "bytes" counter, a status other than 200 ends
// the benchmark with an error.
inline void benchRoute(benchmark::State& state, const Routes& routes, const char* target) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    Request request = Request::make("GET", target, {});
    Reply reply;
    routes.dispatch(request, reply);
    if (reply.status() != 200) state.SkipWithError("the route failed");
    bytes = reply.body().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Installs the whole program on the configuration and save chain of folder; answers the route table it
// serves.
inline Routes installedRoutes(const std::filesystem::path& folder) {
  Program& program = Program::current();
  program.setFolder(folder);
  loadConfig(folder);
  loadChain();
  install(program);
  return buildRouteTable();
}

// The game's snapshot of 100 people around the player (ids 1 to 100, men and women in turn), handled as
// the game link hands it on, so the routes and events have people to name.
inline void snapHundredPeople() {
  std::string peds;
  for (int i = 0; i < 100; ++i)
    peds += fmt::format(R"({}{{"id":"{:032}","human":true,"male":{},"x":{},"y":{},"z":0,"hp":200}})", i ? "," : "",
                        i + 1, i % 2 == 0, i * 1.5, 100 - i);
  handleGameLine(R"({"t":"snap","gt":1,"fg":true,"player":{"x":0,"y":0,"z":0},"peds":[)" + peds + "]}");
}

}  // namespace corvane::web
