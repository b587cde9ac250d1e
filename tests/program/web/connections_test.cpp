// The server's connection slots: clients that leave, hold a request half-sent or stop reading must not
// keep well-behaved clients out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "program/base/hub.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/raw_connection.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/wait.h"

namespace corvane::web {
namespace {

using corvane::test::httpCall;
using corvane::test::RawConnection;
using corvane::test::statusOf;
using corvane::test::waitUntil;
using test::Site;
using namespace std::chrono_literals;

std::string get(const Site& site, const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(site.port()) + "\r\n\r\n";
}

// Headers that promise a body that never comes.
std::string heldPost(const Site& site) {
  return "POST /test/echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(site.port()) +
         "\r\nContent-Length: 100\r\n\r\n";
}

bool headDone(const std::string& received) { return received.find("\r\n\r\n") != std::string::npos; }

TEST(Connections, AStreamSendsItsHeadBeforeAnyEvent) {
  Site site;
  RawConnection stream(site.port());
  stream.send(get(site, "/api/stream"));
  std::string head = stream.readUntil(headDone, 5s);  // the first ping would come after 15 s
  EXPECT_EQ(statusOf(head), 200) << head;
  EXPECT_NE(head.find("Content-Type: text/event-stream"), std::string::npos) << head;
}

TEST(Connections, ShortLivedStreamsGiveBackTheirSlotsAtOnce) {
  Site site;
  // Six at a time ask for the stream and leave after 50 ms, for 3 s: far more than the slots hold if
  // a stream that was left kept its slot.
  std::atomic<int> opened{0};
  {
    std::vector<std::jthread> churn;
    auto until = std::chrono::steady_clock::now() + 3s;
    for (int i = 0; i < 6; ++i)
      churn.emplace_back([&] {
        while (std::chrono::steady_clock::now() < until) {
          RawConnection stream(site.port());
          stream.send(get(site, "/api/stream"));
          std::this_thread::sleep_for(50ms);  // the client's behaviour, not a wait for the server
          ++opened;
        }
      });
  }
  ASSERT_GT(opened.load(), 256);
  auto answer = httpCall("GET", site.url("/test/small"));
  EXPECT_EQ(answer.status, 200) << answer.error;
  EXPECT_TRUE(waitUntil([&] { return site.server().openConnections() == 0; }, 5s))
      << site.server().openConnections() << " still open";
}

TEST(Connections, IdleConnectionsGiveWayOldestFirst) {
  Site site;
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 256; ++i) idle.push_back(std::make_unique<RawConnection>(site.port()));
  ASSERT_TRUE(waitUntil([&] { return site.server().openConnections() == 256; }));
  auto answer = httpCall("GET", site.url("/test/small"));
  EXPECT_EQ(answer.status, 200) << answer.error;
  EXPECT_TRUE(idle.front()->closedWithin(5s)) << "the oldest idle connection made room";
  EXPECT_FALSE(idle.back()->closedNow());
  idle.clear();
  ASSERT_TRUE(waitUntil([&] { return site.server().openConnections() == 0; }));
  EXPECT_EQ(httpCall("GET", site.url("/test/small")).status, 200);
}

TEST(Connections, HeldBodiesGiveWayToAWellBehavedClient) {
  Site site;
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 256; ++i) {
    held.push_back(std::make_unique<RawConnection>(site.port()));
    held.back()->send(heldPost(site));
  }
  ASSERT_TRUE(waitUntil([&] { return site.server().openConnections() == 256; }));
  auto small = httpCall("GET", site.url("/test/small"));
  EXPECT_EQ(small.status, 200) << small.error;
  auto echo = httpCall("POST", site.url("/test/echo"), R"({"name":"through"})");
  EXPECT_EQ(echo.status, 200) << echo.error;
  EXPECT_EQ(echo.body, "{\"name\":\"through\"}\n");
}

// Uploads that come in slowly are read on the connections' own thread: the handler threads stay free for
// everyone else's requests, which are answered while the uploads go on.
TEST(Connections, SlowUploadsHoldNoHandlerThreadOthersNeed) {
  HttpServer::Options options;
  options.handlerThreads = 4;
  options.bodyTimeout = 60s;  // a stalled upload, read on a handler thread, would hold it this long
  Site site(options);
  const std::string head =
      "POST /api/fw/voice-samples/upload?key=game:0A1B2C3D HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(site.port()) +
      "\r\nContent-Type: audio/wav\r\nContent-Length: 8388608\r\n\r\n";
  std::vector<std::unique_ptr<RawConnection>> uploads;
  for (int i = 0; i < 8; ++i) {
    uploads.push_back(std::make_unique<RawConnection>(site.port()));
    uploads.back()->send(head + std::string(200, 'a'));
  }
  ASSERT_TRUE(waitUntil([&] { return site.server().openConnections() == 8; }));
  const auto asked = std::chrono::steady_clock::now();
  auto answer = httpCall("POST", site.url("/test/echo"), "{\"name\":\"x\"}");
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_EQ(answer.status, 200) << answer.error;
  EXPECT_LT(took, 5s) << "the request waited for the uploads";
  for (auto& u : uploads) EXPECT_FALSE(u->closedNow()) << "an upload ended before the request was answered";
}

TEST(Connections, ABodyThatNeverComesTimesOut) {
  HttpServer::Options options;
  options.bodyTimeout = 300ms;
  Site site(options);
  RawConnection held(site.port());
  held.send(heldPost(site));
  EXPECT_TRUE(held.closedWithin(10s));
  EXPECT_TRUE(waitUntil([&] { return site.server().openConnections() == 0; }));
}

TEST(Connections, AStreamClientThatStopsReadingIsClosedWhenItsWritesStall) {
  HttpServer::Options options;
  options.writeTimeout = 300ms;
  Site site(options);
  RawConnection stalled(site.port(), 4096);
  stalled.send(get(site, "/api/stream"));
  ASSERT_EQ(statusOf(stalled.readUntil(headDone, 10s)), 200);
  // Far more than the socket buffers hold; the client reads nothing more.
  std::string big(8192, 'x');
  EXPECT_TRUE(waitUntil(
      [&] {
        for (int i = 0; i < 50; ++i) publish("system", "", big);
        return site.server().openConnections() == 0;
      },
      30s));
}

TEST(Connections, StreamsHaveSlotsOfTheirOwnAndANewOneClosesTheOldest) {
  HttpServer::Options options;
  options.maxStreams = 3;
  Site site(options);
  std::vector<std::unique_ptr<RawConnection>> streams;
  for (int i = 0; i < 4; ++i) {
    streams.push_back(std::make_unique<RawConnection>(site.port()));
    streams.back()->send(get(site, "/api/stream"));
    ASSERT_EQ(statusOf(streams.back()->readUntil(headDone, 10s)), 200);
  }
  EXPECT_TRUE(streams.front()->closedWithin(10s));
  EXPECT_TRUE(waitUntil([&] { return site.server().openStreams() == 3; }));
  EXPECT_FALSE(streams.back()->closedNow());
  EXPECT_EQ(httpCall("GET", site.url("/test/small")).status, 200);
}

// A program stopped with a dashboard stream open closes that connection itself, which leaves it in
// TIME_WAIT: started again at once, it must still get its own port back (the open page knows no other).
TEST(Connections, AServerStoppedWithAStreamOpenListensAgainOnItsPortAtOnce) {
  auto site = std::make_unique<Site>();
  const int port = site->port();
  RawConnection stream(port);
  stream.send(get(*site, "/api/stream"));
  ASSERT_EQ(statusOf(stream.readUntil(headDone, 10s)), 200);
  site->server().stop();
  ASSERT_TRUE(stream.closedWithin(10s));
  site.reset();
  HttpServer again([](Request&, Reply& reply) { reply.write("again"); });
  auto bound = again.listen(port);
  EXPECT_TRUE(bound.has_value()) << bound.error().message;
  EXPECT_EQ(again.port(), port);
}

}  // namespace
}  // namespace corvane::web
