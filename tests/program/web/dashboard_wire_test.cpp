// The dashboard's routes on a real loopback server: secrets stay masked on the wire, bodies over the cap
// are refused, and a client that does not read the log does not hold up the program's logging.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "program/base/log.h"
#include "tests/program/web/dashboard_fixture.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/wait.h"

namespace corvane::web {
namespace {

using corvane::test::httpCall;
using corvane::test::waitUntil;
using namespace std::chrono_literals;

// Serves the test routes from a real server on top of the dashboard fixture, with two more secrets
// in the config.
class DashboardWire : public test::DashboardTest {
 protected:
  void SetUp() override {
    DashboardTest::SetUp();
    updateConfig([](Config& c) {
      c.ElevenlabsKey = "el-wire-secret-1234";
      c.HFToken = "hf_wire_secret_5678";
    });
    // Started after the config is filled, so that the first request already meets the secrets.
    site_ = std::make_unique<test::Site>(test::testRoutes(), HttpServer::Options{});
  }
  void TearDown() override {
    // The server goes before the state its routes answer from.
    site_.reset();
    DashboardTest::TearDown();
  }
  std::unique_ptr<test::Site> site_;
};

TEST_F(DashboardWire, SecretsLeaveOnlyMasked) {
  for (const char* path : {"/api/providers", "/api/settings", "/api/state", "/api/fw/overview"}) {
    auto answer = httpCall("GET", site_->url(path));
    SCOPED_TRACE(path);
    EXPECT_EQ(answer.status, 200);
    // For the longer keys a leading part is enough to search for, so a reply that cut off only the
    // end of a key would fail too.
    for (const char* secret : {"sk-openai-0123456789", "abc12345", "el-wire-secret", "hf_wire_secret"})
      EXPECT_EQ(answer.body.find(secret), std::string::npos) << secret;
  }
  // The mask is four bullets and the key's last four characters, so "sk-openai-0123456789" shows
  // as the bullets and 6789. This also shows that the key was in the answer and not just left out.
  EXPECT_NE(httpCall("GET", site_->url("/api/providers")).body.find("\u2022\u2022\u2022\u20226789"), std::string::npos);
}

TEST_F(DashboardWire, BodiesOverTheCapAreRefusedOnEveryChangingRoute) {
  // Well-formed JSON, so nothing but its size, at least 16 bytes over the cap, can be the reason
  // for the refusal.
  std::string huge = "{\"name\":\"" + std::string(kJsonBodyLimit + 16, 'a') + "\"}";
  for (const char* path : {"/api/settings", "/api/providers/openai", "/api/roles", "/api/player", "/api/scripts/label",
                           "/api/fw/prompt", "/api/fw/prompt/preview", "/api/fw/decorators/test"}) {
    SCOPED_TRACE(path);
    auto answer = httpCall("POST", site_->url(path), huge, {"Content-Type: application/json"});
    EXPECT_EQ(answer.status, 413) << answer.body << answer.error;
  }
  // The provider route was among those refused, and its stored key has not changed.
  EXPECT_EQ(C()->Providers.front().APIKey, "sk-openai-0123456789");
}

TEST_F(DashboardWire, AClientThatDoesNotReadTheLogDoesNotHoldUpLogging) {
  // About 1.2 MB of log, far more than the small receive buffer set below can take in.
  for (int i = 0; i < 300; ++i) logLine(std::string(4000, 'L'));
  namespace net = boost::asio;
  net::io_context io;
  net::ip::tcp::socket slow(io);
  slow.open(net::ip::tcp::v4());
  // Set between open and connect, so the small buffer already holds when the connection is made.
  slow.set_option(net::socket_base::receive_buffer_size(4096));
  slow.connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(site_->port())});
  std::string request = "GET /api/log HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(site_->port()) + "\r\n\r\n";
  net::write(slow, net::buffer(request));
  char first = 0;
  net::read(slow, net::buffer(&first, 1));  // the reply has started and is stuck in the socket buffers
  EXPECT_EQ(first, 'H');

  std::atomic<bool> done{false};
  std::jthread logger([&] {
    // More than enough new lines to push every long one out of the ring while the reply is still
    // being sent.
    for (int i = 0; i < 2000; ++i) logLine("game line while the log is being sent");
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done.load(); }, 60s));

  // The stuck reply is still whole: 300 lines of the ring as it was.
  std::string rest;
  boost::system::error_code ec;
  std::array<char, 65536> chunk;
  // Reads until the body has the length its header states, since the server may keep the
  // connection open and never signal an end. The 16 skips "Content-Length: " and the 4 the blank
  // line; the "H" read earlier is missing from rest, which harms neither search.
  while (!ec) {
    std::size_t n = slow.read_some(net::buffer(chunk), ec);
    rest.append(chunk.data(), n);
    auto head = rest.find("\r\n\r\n");
    if (head == std::string::npos) continue;
    auto length = rest.find("Content-Length: ");
    if (length != std::string::npos && rest.size() - head - 4 >= std::stoul(rest.substr(length + 16))) break;
  }
  auto body = parseJsonText(rest.substr(rest.find("\r\n\r\n") + 4));
  ASSERT_TRUE(body.has_value());
  ASSERT_EQ(body->size(), 300u);
  // The last row is still one of the long lines, so the reply was fixed before the 2000 short ones
  // came in.
  EXPECT_NE((*body)[299].get<std::string>().find(std::string(4000, 'L')), std::string::npos);
}

}  // namespace
}  // namespace corvane::web
