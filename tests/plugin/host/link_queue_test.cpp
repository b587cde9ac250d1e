// The send queue against a program that stops reading: whole lines or nothing, and the drop log rule.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/pipe.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/link.h"
#include "tests/plugin/support/link_server.h"
#include "tests/support/wait.h"

namespace corvane::plugin {
namespace {

std::vector<std::string> logged;
void captureLog(void*, std::int32_t, HostText text) { logged.emplace_back(text.data, text.length); }

std::size_t count(const std::string& text) {
  std::size_t n = 0;
  for (auto& l : logged) n += l == text;
  return n;
}

TEST(LinkQueue, FullQueueDropsWholeLinesAndLogsEveryFiveHundredth) {
  test::PrivateRuntimeFolder runtime;
  auto server = platform::createPipeServer(platform::kPipeName);
  ASSERT_TRUE(server);
  std::jthread accept([&] { ASSERT_TRUE((*server)->waitForClient({})); });
  HostTable table{};
  table.size = 88;
  table.major = 1;
  table.minor = 1;
  table.log = captureLog;
  setHostTable(&table);
  linkUpkeep();
  ASSERT_TRUE(linkOpen());
  accept.join();

  // Lines of about 100 KB that nobody reads: the socket takes a few, the queue ten more, the rest drop.
  std::string payload(100'000, 'p');
  int sent = 0;
  while (linkCounters().drops < 1001) {
    lineBegin(link::MessageType::Vev);
    lineAppendIntField("n", sent++);
    lineAppendKey("p");
    lineAppendString(payload.c_str());
    lineAppendChar('}');
    lineSend();
    ASSERT_LT(sent, 5000);
  }
  EXPECT_EQ(count("Corvane: Corvane.exe is behind; dropping updates"), 3u);  // the 1st, 501st and 1001st
  EXPECT_LE(linkCounters().queued, kSendQueueSize);

  // The program catches up: what it gets is whole lines, in order, each ending in its newline.
  std::string received;
  char buffer[65536];
  ASSERT_TRUE(test::waitUntil([&] {
    flushLink();
    auto n = (*server)->read(buffer);
    if (n) received.append(buffer, *n);
    return linkCounters().queued == 0 && n && *n == 0;
  }));
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), '\n');
  int expected = 0;
  for (std::size_t start = 0, nl; (nl = received.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = received.substr(start, nl - start);
    if (line.rfind("{\"t\":\"hello\"", 0) == 0) continue;
    EXPECT_EQ(line.rfind("{\"t\":\"vev\",\"n\":" + std::to_string(expected) + ",", 0), 0u);
    EXPECT_EQ(line.size(), line.find("\"p\":\"") + 5 + payload.size() + 2);
    ++expected;
  }
  EXPECT_GT(expected, 10);

  // Sending while the pipe is closed changes nothing.
  dropLink(nullptr);
  auto before = linkCounters();
  lineBegin(link::MessageType::Lost);
  lineAppendChar('}');
  lineSend();
  EXPECT_EQ(linkCounters().queued, 0u);
  EXPECT_EQ(linkCounters().drops, before.drops);
  setHostTable(nullptr);
}

TEST(LinkQueue, ALineCutAtTheLimitStillEndsWithItsNewline) {
  test::PrivateRuntimeFolder runtime;
  test::LinkServer server;
  linkUpkeep();
  ASSERT_TRUE(test::waitUntil([&] {
    linkUpkeep();
    return linkOpen();
  }));
  std::string chunk(10'000, 'z');
  lineBegin(link::MessageType::Vev);
  lineAppendKey("z");
  lineAppendChar('"');
  for (int i = 0; i < 25; ++i) lineAppendRaw(chunk.c_str());
  lineSend();
  lineBegin(link::MessageType::Lost);
  lineAppendChar('}');
  lineSend();
  ASSERT_TRUE(test::waitUntil([&] {
    linkUpkeep();
    return server.linesOfType("lost").size() == 1;
  }));
  auto huge = server.linesOfType("vev");
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0].size() + 1, kLineLimit);  // cut, but its newline kept it apart from the next line
  dropLink(nullptr);
}

}  // namespace
}  // namespace corvane::plugin
