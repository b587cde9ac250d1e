#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include <boost/asio.hpp>

#include "program/assets/embedded.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/raw_connection.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::web {
namespace {

using corvane::test::httpCall;
using corvane::test::StreamReader;
using corvane::test::waitUntil;
using test::Site;
using namespace std::chrono_literals;

bool feedHas(const std::string& text) {
  for (const auto& item : feedSnapshot())
    if (item.Text == text) return true;
  return false;
}

// Publishes marker until the reader shows it: the stream subscribes only once the server has the
// request, which the client cannot see before the first event.
bool publishUntilSeen(StreamReader& reader, const std::string& marker) {
  return waitUntil([&] {
    publish("system", "", marker);
    return reader.received().find(marker) != std::string::npos;
  });
}

TEST(Server, TakenPortMovesToTheNextAndTheFeedNamesIt) {
  HttpServer occupant([](Request&, Reply&) {});
  ASSERT_TRUE(occupant.listen(0));
  int taken = occupant.port();
  {
    HttpServer probe([](Request&, Reply&) {});
    if (!probe.listen(taken + 1)) GTEST_SKIP() << "port " << taken + 1 << " is in use by another program";
  }
  install(Program::current());
  std::jthread site([taken](std::stop_token stop) { serveSite(taken, stop); });
  std::string line = "Dashboard running at http://localhost:" + std::to_string(taken + 1);
  ASSERT_TRUE(waitUntil([&] { return feedHas(line); }));
  EXPECT_EQ(boundPort(), taken + 1);
  auto about = httpCall("GET", "http://127.0.0.1:" + std::to_string(taken + 1) + "/api/v1");
  EXPECT_EQ(about.status, 200);
  EXPECT_EQ(Json::parse(about.body)["name"], "Corvane API");
  bool logged = false;
  for (const auto& l : recentLog()) logged |= l.ends_with("dashboard: http://localhost:" + std::to_string(taken + 1));
  EXPECT_TRUE(logged);
}

TEST(Server, AllTenPortsTakenLogsOnceAndServesNothing) {
  std::vector<std::unique_ptr<HttpServer>> occupants;
  int first = 0;
  // Ten ports in a row below the range the system hands out for outgoing connections: inside it, the
  // lingering connections of anything else on the machine can hold one of the ten.
  // Copies of this test run at once start from blocks of their own.
  const int start = 20000 + static_cast<int>(::getpid() % 1000) * 10;
  for (int attempt = 0; attempt < 50 && occupants.size() < 10; ++attempt) {
    occupants.clear();
    first = 20000 + (start - 20000 + attempt * 10) % 12000;
    for (int p = first; p < first + 10; ++p) {
      auto s = std::make_unique<HttpServer>([](Request&, Reply&) {});
      if (!s->listen(p)) break;
      occupants.push_back(std::move(s));
    }
  }
  ASSERT_EQ(occupants.size(), 10u);
  std::stop_source never;
  serveSite(first, never.get_token());  // returns at once
  std::string expected =
      "dashboard: ports " + std::to_string(first) + "-" + std::to_string(first + 9) + " are all taken";
  int lines = 0;
  for (const auto& l : recentLog()) lines += l.ends_with(expected);
  EXPECT_EQ(lines, 1);
}

TEST(Server, NotFoundStaticFilesAndHead) {
  Site site;
  struct Case {
    const char* method;
    const char* path;
    long status;
    const char* contentType;
  } cases[] = {
      {"GET", "/api/nothing", 404, "text/plain; charset=utf-8"},
      {"POST", "/api/state", 404, "text/plain; charset=utf-8"},
      {"OPTIONS", "/api/v1/events", 404, "text/plain; charset=utf-8"},
      {"GET", "/", 200, "text/html; charset=utf-8"},
      {"GET", "/API.md", 200, "text/plain; charset=utf-8"},
      {"GET", "/api/v1/mods", 200, "application/json"},
  };
  for (const auto& c : cases) {
    auto answer = httpCall(c.method, site.url(c.path));
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path << " " << answer.error;
    EXPECT_EQ(answer.header("content-type"), c.contentType) << c.path;
    EXPECT_EQ(answer.header("cache-control"), "no-store") << c.path;
    if (c.status == 404) {
      EXPECT_EQ(answer.body, "404 page not found\n");
    }
  }
  EXPECT_NE(httpCall("GET", site.url("/")).body.find("Corvane not running"), std::string::npos);
  // Sent from where they lie in the program: every built-in file whole, the page among them.
  for (const auto& file : assets::embeddedFolder("web")) {
    auto answer = httpCall("GET", site.url("/" + std::string(file.path)));
    EXPECT_EQ(answer.status, 200) << file.path;
    EXPECT_TRUE(answer.body == file.bytes) << file.path << " arrived as " << answer.body.size() << " bytes";
  }
  auto get = httpCall("GET", site.url("/API.md"));
  auto head = httpCall("HEAD", site.url("/API.md"));
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty()) << head.body;
  EXPECT_EQ(head.header("content-length"), std::to_string(get.body.size()));
}

// Lasting bytes are sent from where they lie, and become a copy only once the reply is read as a string
// or written to.
TEST(Reply, LastingBytesAreSentAsTheyLieUntilWrittenTo) {
  static const std::string page(300000, 'p');
  Reply reply;
  reply.writeLasting(page);
  EXPECT_EQ(reply.bodyBytes().data(), page.data());
  reply.write("!");
  EXPECT_EQ(reply.body(), page + "!");
  Reply read;
  read.writeLasting(page);
  EXPECT_EQ(read.body(), page);
  read.clearBody();
  EXPECT_TRUE(read.bodyBytes().empty());
  Reply after;
  after.write("head ");
  after.writeLasting("tail");
  EXPECT_EQ(after.bodyBytes(), "head tail");
}

// Replies of every size arrive whole and in order on a kept-alive connection, also to a client that
// reads slowly (the server then writes what the socket takes and the rest as the client reads).
TEST(Server, RepliesArriveWholeAndInOrderToASlowReader) {
  auto bytes = [](std::size_t n) {
    std::string out(n, ' ');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>('!' + i % 89);
    return out;
  };
  auto answer = [bytes](Request& request, Reply& reply) {
    reply.setHeader("Content-Type", "application/octet-stream");
    reply.write(bytes(std::stoul(request.pathValue("n"))));
  };
  Routes routes;
  routes.handle("GET /quick/{n}", answer, Runs::Quick);
  routes.handle("GET /waiting/{n}", answer, Runs::Waiting);
  Site site(std::make_shared<const Routes>(std::move(routes)), {});
  const std::string host = "Host: 127.0.0.1:" + std::to_string(site.port()) + "\r\n\r\n";
  auto reply = [&](std::size_t n) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(n) +
           "\r\n\r\n" + bytes(n);
  };
  for (std::string route : {"/quick/", "/waiting/"}) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{70'000}, std::size_t{3'000'000}}) {
      corvane::test::RawConnection connection(site.port(), 4096);
      // Two requests at once: the long reply, then a short one behind it.
      connection.send("GET " + route + std::to_string(n) + " HTTP/1.1\r\n" + host + "GET " + route + "5 HTTP/1.1\r\n" +
                      host);
      const std::string expected = reply(n) + reply(5);
      std::string received =
          connection.readUntil([&](const std::string& data) { return data.size() >= expected.size(); });
      EXPECT_EQ(received.size(), expected.size()) << route << n;
      EXPECT_TRUE(received == expected) << route << n << ": " << received.substr(0, 200);
    }
  }
}

TEST(Server, SummaryBeatsTheCallById) {
  Site site;
  EXPECT_EQ(httpCall("GET", site.url("/test/calls/summary")).body, "{\"summary\":true}\n");
  EXPECT_EQ(httpCall("GET", site.url("/test/calls/c-17")).body, "{\"call\":\"c-17\"}\n");
}

TEST(Server, RefusesForeignHostsAndCrossOriginChanges) {
  // The mod API's route records the mod in the program's folder: a program and a folder of the test's own.
  Program program;
  corvane::test::TempFolder folder{"server-origins"};
  setProgramFolder(folder.path());
  Site site;
  std::string port = std::to_string(site.port());
  const std::string mods = "/api/v1/mods/register";
  struct Case {
    const char* method;
    std::vector<std::string> headers;
    long status;
    std::string path = {};  // a test route when empty
  } cases[] = {
      {"GET", {"Host: evil.example:" + port}, 403},
      {"GET", {"Host: localhost.evil.example:" + port}, 403},
      {"GET", {"Host: localhost:1"}, 403},
      {"GET", {"Host: localhost:" + port}, 200},
      {"GET", {"Host: LOCALHOST:" + port}, 200},
      {"POST", {"Origin: http://evil.example"}, 403},
      {"POST", {"Origin: null"}, 403},
      {"POST", {"Origin: http://localhost:" + port + ".evil.example"}, 403},
      {"DELETE", {"Origin: https://localhost:" + port}, 403},
      // The dashboard's own page, by any of its loopback names.
      {"POST", {"Origin: http://localhost:" + port}, 200},
      {"POST", {"Origin: http://127.0.0.1:" + port}, 200},
      {"POST", {"Origin: http://[::1]:" + port}, 200},
      // A page on another port of this computer is another site in the browser.
      {"POST", {"Origin: http://localhost"}, 403},
      {"POST", {"Origin: http://127.0.0.1:1"}, 403},
      {"POST", {"Origin: http://[::1]:9"}, 403},
      {"POST", {"Origin: http://localhost.evil.example"}, 403},
      {"POST", {"Origin: http://127.0.0.1.evil.example:" + port}, 403},
      // The mod API also takes the one origin its answers name.
      {"POST", {"Origin: http://localhost"}, 200, mods},
      {"POST", {"Origin: http://LOCALHOST"}, 200, mods},
      {"POST", {"Origin: http://localhost:9999"}, 403, mods},
      {"POST", {"Origin: http://127.0.0.1"}, 403, mods},
      {"POST", {}, 200},
      {"GET", {"Origin: http://evil.example"}, 200},  // reads are not readable cross-origin anyway
  };
  for (const auto& c : cases) {
    std::string path = !c.path.empty() ? c.path : c.method == std::string("GET") ? "/test/small" : "/test/echo";
    auto answer =
        httpCall(c.method, site.url(path), c.method == std::string("GET") ? "" : "{\"name\":\"x\"}", c.headers);
    std::string what = c.method + (c.headers.empty() ? std::string() : " " + c.headers[0]) + " " + path;
    EXPECT_EQ(answer.status, c.status) << what;
    if (c.status == 403) {
      EXPECT_EQ(answer.header("content-type"), "application/json") << what;
      EXPECT_TRUE(Json::parse(answer.body).contains("error")) << what;
    }
  }
}

// A JSON route takes a body only as JSON: the types a page on another site may send without asking
// (plain text, a form) never reach it. The recording upload takes its audio, never a form.
TEST(Server, ARouteRefusesABodyOfATypeItDoesNotTake) {
  Site site;
  const std::string upload = "/api/fw/voice-samples/upload?key=game:0A1B2C3D";
  struct Case {
    std::string path, type;  // an empty type: no Content-Type at all
    long status;
  } cases[] = {
      {"/test/echo", "Content-Type: application/json", 200},
      {"/test/echo", "Content-Type: Application/JSON; charset=utf-8", 200},
      {"/test/echo", "Content-Type: application/merge-patch+json", 200},
      {"/test/echo", "", 200},  // a program that names no type
      {"/test/echo", "Content-Type: text/plain", 415},
      {"/test/echo", "Content-Type: text/plain;charset=UTF-8", 415},
      {"/test/echo", "Content-Type: application/x-www-form-urlencoded", 415},
      {"/test/echo", "Content-Type: multipart/form-data; boundary=x", 415},
      {"/test/echo", "Content-Type: application/octet-stream", 415},
      {"/api/roles/reset", "Content-Type: text/plain", 415},  // a route that reads no body at all
      {upload, "Content-Type: audio/wav", 400},               // taken, and refused as no WAV
      {upload, "Content-Type: text/plain", 415},
      {upload, "Content-Type: multipart/form-data; boundary=x", 415},
  };
  for (const auto& c : cases) {
    // "Content-Type:" alone makes the client send none.
    auto answer = httpCall("POST", site.url(c.path), "{\"name\":\"x\"}", {c.type.empty() ? "Content-Type:" : c.type});
    EXPECT_EQ(answer.status, c.status) << c.path << " " << c.type << ": " << answer.body;
    if (c.status == 415) {
      EXPECT_TRUE(Json::parse(answer.body)["error"].get<std::string>().starts_with("unsupported content type"))
          << answer.body;
    }
  }
  EXPECT_EQ(httpCall("GET", site.url("/test/small"), "", {"Content-Type: text/plain"}).status, 200);
}

TEST(Server, AmbiguousAndMalformedRequestsAre400) {
  Site site;
  std::string us = "127.0.0.1:" + std::to_string(site.port());
  std::string echo = "Content-Length: 12\r\n\r\n{\"name\":\"x\"}";
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {"GET /test/small HTTP/1.1\r\nHost: " + us + "\r\nHost: evil.example\r\n\r\n", 400},
      {"POST /test/echo HTTP/1.1\r\nHost: " + us + "\r\nOrigin: http://" + us + "\r\nOrigin: http://evil.example\r\n" +
           echo,
       400},
      {"GET /test/small HTTP/1.1\r\n\r\n", 400},
      {"GET http://evil.example/test/small HTTP/1.1\r\nHost: " + us + "\r\n\r\n", 400},
      {"GET /test/small HTTP/1.1\r\nHost: " + us + "\r\n\r\n", 200},
      {"GET http://" + us + "/test/small HTTP/1.1\r\nHost: " + us + "\r\n\r\n", 200},
      {"GET /test/small HTTP/1.0\r\n\r\n", 200},  // programs may leave Host out on HTTP/1.0
      {"GET /test/small HTTP/7.1\r\nHost: " + us + "\r\n\r\n", 400},
      {"GET /test small HTTP/1.1\r\nHost: " + us + "\r\n\r\n", 400},
      {"HELLO\r\n\r\n", 400},
      {"GET /test/small HTTP/1.1\r\nHost " + us + "\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    std::string reply = corvane::test::rawExchange(site.port(), c.request);
    EXPECT_EQ(corvane::test::statusOf(reply), c.status) << c.request << "\n-> " << reply;
    if (c.status == 400) {
      EXPECT_NE(reply.find("{\"error\":"), std::string::npos) << reply;
    }
  }
}

TEST(Server, BodiesOverTheCapAreRefused) {
  Site site;
  std::string fits = "{\"name\":\"" + std::string(kJsonBodyLimit - 11, 'a') + "\"}";
  auto ok = httpCall("POST", site.url("/test/echo"), fits);
  EXPECT_EQ(ok.status, 200) << ok.error;
  EXPECT_EQ(ok.body.size(), fits.size() + 1);
  auto tooLarge = httpCall("POST", site.url("/test/echo"), fits + "    ");
  EXPECT_EQ(tooLarge.status, 400);
  EXPECT_EQ(tooLarge.body, "{\"error\":\"bad request\"}\n");
  auto wrongType = httpCall("POST", site.url("/test/echo"), "{\"name\":5}");
  EXPECT_EQ(wrongType.status, 400);
}

// A body nested a hundred thousand levels deep is one bad request, not the end of the program.
TEST(Server, DeeplyNestedBodiesAreRefused) {
  Site site;
  auto deep = httpCall("POST", site.url("/test/echo"), std::string(100'000, '['));
  EXPECT_EQ(deep.status, 400);
  EXPECT_EQ(httpCall("GET", site.url("/test/small")).status, 200);
}

TEST(Server, StreamDeliversFeedItemsAndPings) {
  ManualClock manual;
  setClock(&manual);
  {
    Site site;
    StreamReader reader(site.url("/api/stream"));
    ASSERT_TRUE(publishUntilSeen(reader, "stream marker one"));
    std::string received = reader.received();
    auto at = received.find("data: {\"type\":\"feed\",\"item\":{\"id\":");
    ASSERT_NE(at, std::string::npos) << received;
    EXPECT_NE(received.find("\"kind\":\"system\",\"text\":\"stream marker one\"}}\n\n", at), std::string::npos);
    broadcast("dialogue", Json{{"line", "hello"}});
    ASSERT_TRUE(waitUntil([&] {
      return reader.received().find("data: {\"type\":\"dialogue\",\"data\":{\"line\":\"hello\"}}\n\n") !=
             std::string::npos;
    }));
    EXPECT_EQ(reader.count(": ping\n\n"), 0);
    for (int minute = 1; minute <= 4; ++minute) {
      manual.advance(15s);
      ASSERT_TRUE(waitUntil([&] { return reader.count(": ping\n\n") == minute; })) << "after " << minute * 15 << " s";
    }
  }
  setClock(nullptr);
}

TEST(Server, AStreamEndsWhenItsClientLeaves) {
  Site site;
  {
    StreamReader reader(site.url("/api/stream"));
    ASSERT_TRUE(publishUntilSeen(reader, "leaving soon"));
    EXPECT_EQ(site.server().openConnections(), 1);
  }
  // Nothing is published now: the server must notice the closed socket by itself.
  EXPECT_TRUE(waitUntil([&] { return site.server().openConnections() == 0; }));
}

TEST(Server, AClientThatNeverReadsDoesNotHoldUpPublishers) {
  Site site;
  namespace net = boost::asio;
  net::io_context io;
  net::ip::tcp::socket stalled(io);
  stalled.open(net::ip::tcp::v4());
  stalled.set_option(net::socket_base::receive_buffer_size(4096));
  stalled.connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(site.port())});
  std::string request = "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(site.port()) + "\r\n\r\n";
  net::write(stalled, net::buffer(request));
  StreamReader reader(site.url("/api/stream"));
  ASSERT_TRUE(publishUntilSeen(reader, "before the flood"));

  // Far more than the socket buffers hold: a publisher that waited for the stalled client would hang.
  std::atomic<bool> done{false};
  std::jthread flood([&] {
    std::string big(8192, 'x');
    for (int i = 0; i < 3000; ++i) publish("system", "", big);
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done.load(); }, 60s));
  EXPECT_TRUE(publishUntilSeen(reader, "after the flood"));
  EXPECT_EQ(httpCall("GET", site.url("/test/small")).status, 200);
}

}  // namespace
}  // namespace corvane::web
