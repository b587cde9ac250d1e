/*
 * Checks two handler wrappers, one that raises a hold count while a dashboard request runs and one
 * that refuses foreign hosts. Most tests call the wrapped handler directly with a made-up request
 * and then look at the count or the status. The last one goes through a listening server, because
 * it must read the count from outside while the handler is still running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "program/link/game_state.h"
#include "program/web/http_server.h"
#include "program/web/server.h"
#include "tests/program/web/http_client.h"
#include "tests/support/wait.h"

namespace corvane::web {
namespace {

TEST(DashboardManual, HoldsAudioForDashboardChangesOnly) {
  struct Case {
    const char* method;
    const char* path;
    int holdDuring;
  } cases[] = {
      {"POST", "/api/voices/test", 1}, {"DELETE", "/api/fw/npcs/x", 1}, {"PUT", "/api/x", 1},
      {"OPTIONS", "/api/x", 1},        {"GET", "/api/state", 0},        {"HEAD", "/api/state", 0},
      {"POST", "/api/v1/events", 0},   {"POST", "/api/v1", 1},  // only paths below /api/v1/ are the mod API's
  };
  for (const auto& c : cases) {
    // Neither expected value is -1, so a handler that was never called fails the check too.
    int seen = -1;
    Handler wrapped = dashboardManual([&](Request&, Reply&) { seen = dashboardAudioHold(); });
    Request request = Request::make(c.method, c.path);
    Reply reply;
    wrapped(request, reply);
    EXPECT_EQ(seen, c.holdDuring) << c.method << " " << c.path;
    EXPECT_EQ(dashboardAudioHold(), 0);
  }
}

TEST(DashboardManual, LowersTheHoldWhenTheRouteFails) {
  Handler wrapped = dashboardManual([](Request&, Reply&) { throw std::runtime_error("route failed"); });
  Request request = Request::make("POST", "/api/save");
  Reply reply;
  // The exception must still reach the caller: a wrapper that swallowed it would pass the count
  // check alone.
  EXPECT_THROW(wrapped(request, reply), std::runtime_error);
  EXPECT_EQ(dashboardAudioHold(), 0);
}

TEST(LoopbackOnly, NothingIsRefusedForThePortBeforeItIsKnown) {
  struct Case {
    const char* method;
    const char* header;
    const char* value;
    int status;
  } cases[] = {
      {"GET", "Host", "localhost:8080", 200},
      {"GET", "Host", "127.0.0.1:8089", 200},
      {"POST", "Origin", "http://localhost:8080", 200},
      {"GET", "Host", "evil.example:8080", 403},
      {"POST", "Origin", "http://evil.example:8080", 403},
  };
  for (const auto& c : cases) {
    // A port of 0 stands for one not known yet; 8080 and 8089 then both pass, and only the host
    // name decides.
    Handler wrapped = loopbackOnly([](Request&, Reply& reply) { reply.write("through"); }, [] { return 0; });
    Headers headers;
    headers.set("Host", "localhost:8080");
    headers.set(c.header, c.value);
    // The Origin rows keep the localhost Host set above, so a 403 there can come only from the
    // Origin.
    Request request = Request::make(c.method, "/api/state", {}, headers);
    Reply reply;
    wrapped(request, reply);
    EXPECT_EQ(reply.status(), c.status) << c.method << " " << c.header << ": " << c.value;
  }
}

TEST(DashboardManual, ALongDashboardPostKeepsTheHoldWhileItRuns) {
  Routes routes = buildRouteTable();
  std::atomic<bool> entered{false}, release{false};
  routes.handle("POST /api/voices/test", [&](Request&, Reply& reply) {
    entered = true;
    corvane::test::waitUntil([&] { return release.load(); });
    reply.write("done");
  });
  // The port is read through a lambda since listen(0) settles it only after the server is built.
  HttpServer server(siteHandler(std::make_shared<const Routes>(std::move(routes)), [&] { return server.port(); }));
  ASSERT_TRUE(server.listen(0));
  std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/voices/test";
  // Declared after the server and the flags, so an early return joins it while they still exist.
  std::jthread client([&] { EXPECT_EQ(corvane::test::httpCall("POST", url, "{}").body, "done"); });
  // Without this wait the count could be read before the request arrives, and would be 0.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return entered.load(); }));
  EXPECT_EQ(dashboardAudioHold(), 1);
  release = true;
  client.join();
  EXPECT_EQ(dashboardAudioHold(), 0);
}

}  // namespace
}  // namespace corvane::web
