// Round trips to the dashboard server on loopback: a small JSON route over keep-alive connections, and
// the request path alone (wrappers and route table) without sockets.
#include <benchmark/benchmark.h>

#include "tests/program/web/http_client.h"
#include "tests/program/web/server_fixture.h"

namespace corvane::web {
namespace {

test::Site& site() {
  static test::Site s;
  return s;
}

void HttpSmallJsonRoute(benchmark::State& state) {
  std::string url = site().url("/test/small");
  corvane::test::HttpSession session;
  for (auto _ : state) {
    auto answer = session.call("GET", url);
    if (answer.status != 200) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HttpSmallJsonRoute)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

void DispatchWithoutSockets(benchmark::State& state) {
  static auto routes = test::testRoutes();
  Handler handler = siteHandler(routes, [] { return 8080; });
  Headers headers;
  headers.set("Host", "localhost:8080");
  for (auto _ : state) {
    Request request = Request::make("GET", "/api/calls/summary", {}, headers);
    Reply reply;
    handler(request, reply);
    benchmark::DoNotOptimize(reply.body());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DispatchWithoutSockets);

}  // namespace
}  // namespace corvane::web
