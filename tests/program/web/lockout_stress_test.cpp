// Bounded load on loopback: while streams are opened and dropped six at a time, 256 connections hold
// half-sent requests and stream clients never read, a well-behaved client's requests are all answered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "program/base/hub.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/raw_connection.h"
#include "tests/program/web/server_fixture.h"

namespace corvane::web {
namespace {

using corvane::test::HttpSession;
using corvane::test::RawConnection;
using namespace std::chrono_literals;

TEST(WebLockout, AWellBehavedClientIsAnsweredWhileOthersChurnHoldAndStall) {
  test::Site site;
  std::string host = "Host: 127.0.0.1:" + std::to_string(site.port()) + "\r\n";
  std::string stream = "GET /api/stream HTTP/1.1\r\n" + host + "\r\n";
  std::string held = "POST /test/echo HTTP/1.1\r\n" + host + "Content-Length: 100\r\n\r\n";
  auto until = std::chrono::steady_clock::now() + 4s;
  auto running = [&] { return std::chrono::steady_clock::now() < until; };

  std::vector<std::jthread> others;
  for (int i = 0; i < 6; ++i)  // streams that leave after 50 ms
    others.emplace_back([&] {
      while (running()) {
        RawConnection c(site.port());
        c.send(stream);
        std::this_thread::sleep_for(50ms);
      }
    });
  others.emplace_back([&] {  // 256 held requests, renewed as the server closes them
    std::vector<std::unique_ptr<RawConnection>> holding;
    while (running()) {
      std::erase_if(holding, [](const auto& c) { return c->closedNow(); });
      while (holding.size() < 256) {
        holding.push_back(std::make_unique<RawConnection>(site.port()));
        holding.back()->send(held);
      }
      std::this_thread::sleep_for(20ms);
    }
  });
  others.emplace_back([&] {  // stream clients that never read, and a busy feed
    std::vector<std::unique_ptr<RawConnection>> stalled;
    for (int i = 0; i < 8; ++i) {
      stalled.push_back(std::make_unique<RawConnection>(site.port(), 4096));
      stalled.back()->send(stream);
    }
    std::string text(2048, 'x');
    while (running()) publish("system", "", text);
  });

  int asked = 0, answered = 0;
  HttpSession session;
  while (running()) {
    ++asked;
    auto small = session.call("GET", site.url("/test/small"));
    answered += small.status == 200 && small.body == "{\"ok\":true}\n";
    EXPECT_EQ(small.status, 200) << small.error;
    ++asked;
    auto echo = session.call("POST", site.url("/test/echo"), R"({"name":"steady"})");
    answered += echo.status == 200 && echo.body == "{\"name\":\"steady\"}\n";
    EXPECT_EQ(echo.status, 200) << echo.error;
  }
  others.clear();
  EXPECT_GT(asked, 10);
  EXPECT_EQ(answered, asked);
  std::printf("web lockout: %d of %d requests answered\n", answered, asked);
}

}  // namespace
}  // namespace corvane::web
