// Bounded load on loopback: 10,000 requests over 32 keep-alive connections to a small JSON route while
// event streams are open and the feed is busy. Nothing may hang and no request may be lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "program/base/hub.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/wait.h"

namespace corvane::web {
namespace {

using corvane::test::HttpSession;
using corvane::test::StreamReader;
using corvane::test::waitUntil;

TEST(WebLoad, TenThousandRequestsFromThirtyTwoConnectionsWithStreamsOpen) {
  constexpr int kConnections = 32;
  constexpr int kRequests = 10'000;
  constexpr int kStreams = 8;
  test::Site site;

  std::vector<std::unique_ptr<StreamReader>> streams;
  for (int i = 0; i < kStreams; ++i) streams.push_back(std::make_unique<StreamReader>(site.url("/api/stream")));
  ASSERT_TRUE(waitUntil([&] {
    publish("system", "", "load warm-up");
    for (const auto& s : streams)
      if (s->count("load warm-up") == 0) return false;
    return true;
  }));

  std::atomic<bool> publishing{true};
  std::jthread feed([&] {
    for (int i = 0; publishing; ++i) publish("system", "", "load item " + std::to_string(i));
  });

  std::atomic<int> next{0}, good{0}, bad{0};
  std::atomic<long> connections{0};
  auto started = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> clients;
    for (int c = 0; c < kConnections; ++c) {
      clients.emplace_back([&] {
        HttpSession session;
        while (next.fetch_add(1) < kRequests) {
          auto answer = session.call("GET", site.url("/test/small"));
          (answer.status == 200 && answer.body == "{\"ok\":true}\n" ? good : bad).fetch_add(1);
        }
        connections += session.connectionsMade();
      });
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  publishing = false;
  feed.join();

  EXPECT_EQ(good.load(), kRequests);
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(connections.load(), kConnections) << "every client kept its one connection";
  ASSERT_TRUE(waitUntil([&] {
    publish("system", "", "load done");
    for (const auto& s : streams)
      if (s->count("load done") == 0) return false;
    return true;
  })) << "every stream is still live";
  for (auto& s : streams) s->requestStop();
  std::printf("web load: %d requests over %d connections in %.2f s: %.0f requests/s\n", kRequests, kConnections,
              seconds, kRequests / seconds);
}

}  // namespace
}  // namespace corvane::web
