// One GET route answered again and again through the routes, as the dashboard's benchmarks time it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

#include "program/web/routes.h"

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

}  // namespace corvane::web
