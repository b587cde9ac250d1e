#include "platform/pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::platform {
namespace {

struct PipeFixture : ::testing::Test {
  test::TempFolder runtime{"corvane-rt"};
  void SetUp() override { ::setenv("CORVANE_RUNTIME_DIR", (runtime / "rt").c_str(), 1); }
  void TearDown() override { ::unsetenv("CORVANE_RUNTIME_DIR"); }

  // Reads from the server until want bytes arrived.
  static std::string readAll(PipeServer& server, std::size_t want) {
    std::string got;
    char buffer[4096];
    test::waitUntil([&] {
      auto n = server.read(buffer);
      if (n && *n) got.append(buffer, *n);
      return got.size() >= want || !n;
    });
    return got;
  }
};

TEST_F(PipeFixture, OneClientExchangesBytesBothWays) {
  auto server = createPipeServer("Test");
  ASSERT_TRUE(server) << server.error().message;
  std::jthread accept([&](std::stop_token stop) { ASSERT_TRUE((*server)->waitForClient(stop).value()); });
  PipeClient client;
  ASSERT_TRUE(test::waitUntil([&] { return pipeConnect("Test", client) == PipeStatus::Ok; }));
  accept.join();

  std::size_t written = 0;
  ASSERT_EQ(pipeWrite(client, "a\nb\n", 4, written), PipeStatus::Ok);
  EXPECT_EQ(written, 4u);
  ASSERT_TRUE(test::waitUntil([&] { return (*server)->peek().value_or(0) == 4; }));
  EXPECT_EQ(readAll(**server, 4), "a\nb\n");
  EXPECT_EQ((*server)->peek().value(), 0u);  // peek does not consume, read does

  ASSERT_TRUE((*server)->write("CMD\tx\n"));
  std::size_t waiting = 0;
  ASSERT_TRUE(test::waitUntil([&] { return pipePeek(client, waiting) == PipeStatus::Ok && waiting == 6; }));
  char buffer[16];
  std::size_t read = 0;
  ASSERT_EQ(pipeRead(client, buffer, sizeof buffer, read), PipeStatus::Ok);
  EXPECT_EQ(std::string(buffer, read), "CMD\tx\n");
  EXPECT_EQ(pipeRead(client, buffer, sizeof buffer, read), PipeStatus::WouldBlock);
  pipeClose(client);
}

TEST_F(PipeFixture, DisconnectIsSeenOnBothSidesAndANewClientCanConnect) {
  auto server = createPipeServer("Test");
  ASSERT_TRUE(server);
  for (int round = 0; round < 2; ++round) {
    std::jthread accept([&](std::stop_token stop) { ASSERT_TRUE((*server)->waitForClient(stop).value()); });
    PipeClient client;
    ASSERT_TRUE(test::waitUntil([&] { return pipeConnect("Test", client) == PipeStatus::Ok; }));
    accept.join();
    // A second client is refused while the first is served.
    PipeClient other;
    EXPECT_NE(pipeConnect("Test", other), PipeStatus::Ok);
    pipeClose(client);
    EXPECT_TRUE(test::waitUntil([&] { return !(*server)->peek(); }));
  }
  // Client side: the server going away shows as Closed.
  std::jthread accept([&](std::stop_token stop) { ASSERT_TRUE((*server)->waitForClient(stop).value()); });
  PipeClient client;
  ASSERT_TRUE(test::waitUntil([&] { return pipeConnect("Test", client) == PipeStatus::Ok; }));
  accept.join();
  (*server)->disconnect();
  std::size_t waiting = 0;
  EXPECT_TRUE(test::waitUntil([&] { return pipePeek(client, waiting) == PipeStatus::Closed; }));
  std::size_t written = 0;
  EXPECT_TRUE(test::waitUntil([&] { return pipeWrite(client, "x\n", 2, written) == PipeStatus::Closed; }));
  pipeClose(client);
}

// The server's task sleeps in waitForInput while the game is quiet: it must wake for the game's bytes,
// for a wake signalled before or during the wait, and for the client going, each long before its
// time-out of a minute; with none of them it times out.
TEST_F(PipeFixture, WaitForInputEndsOnBytesWakeOrHangUpAndOtherwiseTimesOut) {
  auto server = createPipeServer("Test");
  ASSERT_TRUE(server);
  auto wake = createPipeWake();
  ASSERT_TRUE(wake) << wake.error().message;
  std::jthread accept([&](std::stop_token stop) { ASSERT_TRUE((*server)->waitForClient(stop).value()); });
  PipeClient client;
  ASSERT_TRUE(test::waitUntil([&] { return pipeConnect("Test", client) == PipeStatus::Ok; }));
  accept.join();
  PipeServer& s = **server;

  // Runs one wait of a minute on a thread of its own; true when it ended within the test's patience.
  auto waitEnds = [&](const std::function<void()>& meanwhile) {
    std::atomic<bool> ended{false};
    std::jthread waiter([&] {
      EXPECT_TRUE(s.waitForInput(**wake, std::chrono::minutes(1)));
      ended = true;
    });
    if (meanwhile) meanwhile();
    bool ok = test::waitUntil([&] { return ended.load(); }, std::chrono::seconds(20));
    if (!ok) (*wake)->signal();  // let the waiter go so the test can end
    return ok;
  };

  std::size_t written = 0;
  EXPECT_TRUE(waitEnds([&] { ASSERT_EQ(pipeWrite(client, "ab\n", 3, written), PipeStatus::Ok); })) << "bytes";
  EXPECT_EQ(readAll(s, 3), "ab\n") << "the bytes read in order after the wait";
  EXPECT_TRUE(waitEnds([&] { (*wake)->signal(); })) << "a wake during the wait";
  (*wake)->signal();
  (*wake)->signal();
  EXPECT_TRUE(waitEnds({})) << "a wake before the wait";

  // Nothing comes: a short wait times out and leaves nothing to read.
  EXPECT_TRUE(s.waitForInput(**wake, std::chrono::milliseconds(20)));
  EXPECT_EQ(s.peek().value_or(99), 0u);
  // Bytes that come while a wait had timed out are still read whole and in order.
  ASSERT_EQ(pipeWrite(client, "cd\n", 3, written), PipeStatus::Ok);
  EXPECT_TRUE(waitEnds({}));
  EXPECT_EQ(readAll(s, 3), "cd\n");

  EXPECT_TRUE(waitEnds([&] { pipeClose(client); })) << "the client going";
  EXPECT_TRUE(test::waitUntil([&] { return !s.peek(); }));
}

TEST_F(PipeFixture, WaitForClientStopsOnRequest) {
  auto server = createPipeServer("Test");
  ASSERT_TRUE(server);
  std::stop_source stop;
  std::jthread accept([&] { EXPECT_FALSE((*server)->waitForClient(stop.get_token()).value()); });
  stop.request_stop();
}

TEST_F(PipeFixture, NoServerMeansConnectFails) {
  PipeClient client;
  EXPECT_NE(pipeConnect("Nobody", client), PipeStatus::Ok);
  EXPECT_FALSE(client.open());
}

TEST_F(PipeFixture, ClientRefusesAFolderOthersCanWrite) {
  auto server = createPipeServer("Test");
  ASSERT_TRUE(server);
  std::filesystem::permissions(runtime / "rt", std::filesystem::perms::others_write,
                               std::filesystem::perm_options::add);
  PipeClient client;
  EXPECT_EQ(pipeConnect("Test", client), PipeStatus::Error);
  EXPECT_FALSE(createPipeServer("Other")) << "the server refuses it too";
}

}  // namespace
}  // namespace corvane::platform
