// The game link under load: a stuck consumer, many senders, readers of the world picture while it is
// replaced. Also run under the thread sanitizer.
#include "program/link/link_server.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/base/log.h"
#include "program/link/messages.h"
#include "tests/program/link/link_fixture.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/wait.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Gives the first match in the order recentLog() hands lines out, or an empty string when there is
// none.
std::string lastLogWith(std::string_view text) {
  for (const auto& line : recentLog())
    if (line.find(text) != std::string::npos) return line;
  return {};
}

TEST(LinkStress, StuckConsumerDropsByTheRulesAndTheWatchdogReportsOnce) {
  test::LinkHarness link;
  test::RawClient client;
  ASSERT_TRUE(client.connect(link.pipe()));

  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false;
  // Blocks the thread that handles game lines, so later lines pile up in the queue. The wait gives
  // m back while it sleeps, which lets the test read entered and set release.
  onMessage<PromptMsg>("test", [&](const PromptMsg&, const std::string&) {
    std::unique_lock lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  });
  LinkCounters before = linkCounters();
  ASSERT_TRUE(client.send("{\"t\":\"prompt\",\"id\":\"stuck\"}\n"));
  {
    // The prompt must have left the queue before the burst, or it would take one of the 4096
    // places and shift the counts below.
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return entered; }));
  }
  std::string burst;
  // Snapshots 1 to 4096 fill the queue and 4097 to 4596 find it full, which gives the 500 drops.
  for (int i = 1; i <= 4096 + 500; ++i) burst += "{\"t\":\"snap\",\"ms\":" + std::to_string(i) + "}\n";
  for (int i = 0; i < 3; ++i) burst += "{\"t\":\"lost\",\"id\":\"x\"}\n";
  ASSERT_TRUE(client.send(burst));
  // The three other messages come last in the burst and are counted apart from snapshots. Once all
  // three are counted, the snapshot counter is final too.
  ASSERT_TRUE(test::waitUntil([&] { return linkCounters().linesDropped - before.linesDropped == 3; }));
  LinkCounters after = linkCounters();
  EXPECT_EQ(lineQueueSize(), kLineQueue);
  EXPECT_EQ(after.snapshotsDropped - before.snapshotsDropped, 500u) << "later snapshots are dropped at once";

  ASSERT_TRUE(test::waitUntil([&] { return linkCounters().watchdogReports - before.watchdogReports >= 1; }));
  std::string report = lastLogWith("game line handler busy for ");
  EXPECT_NE(report.find(" ms on {\"t\":\"prompt\",\"id\":\"stuck\"}; task stacks:"), std::string::npos) << report;
  EXPECT_NE(report.find("(gameLines)"), std::string::npos) << "the consumer's stack is in the dump";
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // Ending on 4096 shows that the queued snapshots were kept and the newer ones dropped.
  ASSERT_TRUE(test::waitUntil([] { return lineQueueSize() == 0 && currentWorld() && currentWorld()->MS == 4096; }));
  EXPECT_EQ(linkCounters().watchdogReports - before.watchdogReports, 1u) << "quiet for 30 s after a report";
}

TEST(LinkStress, ManySendersLoseNothingBelowTheQueueSize) {
  test::LinkHarness link;
  test::RawClient client;
  ASSERT_TRUE(client.connect(link.pipe()));
  // Needed before the senders start, since commands queued before the connection is served are
  // thrown away.
  ASSERT_TRUE(client.awaitServed());
  constexpr int kThreads = 8, kEach = 500;
  {
    // The threads are joined at the end of this block, so all 4000 commands have been queued
    // before the first is read.
    std::vector<std::jthread> senders;
    for (int t = 0; t < kThreads; ++t)
      senders.emplace_back([t] {
        for (int i = 0; i < kEach; ++i) sendCmd({"VEHCTL", std::to_string(t), std::to_string(i)});
      });
  }
  // Senders may interleave freely; only the order within each one is checked. A sender's entry
  // starts at 0 when first looked up.
  std::map<int, int> next;
  for (int n = 0; n < kThreads * kEach; ++n) {
    auto line = client.nextLine(10s);
    ASSERT_TRUE(line) << "after " << n << " lines";
    int t = 0, i = 0;
    ASSERT_EQ(std::sscanf(line->c_str(), "VEHCTL\t%d\t%d", &t, &i), 2) << *line;
    EXPECT_EQ(i, next[t]++) << "each sender's commands stay in order";
  }
}

TEST(LinkStress, ReadersOfTheWorldSeeWholeSnapshots) {
  // Put in place before the readers start, so that the first picture they meet fits their rule as
  // well: 5 % 5 gives no people.
  handleGameLine(test::SnapshotLine().ms(5).line());
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::vector<std::jthread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&] {
      while (!stop.load()) {
        // Holding w keeps one picture for both checks, even when a newer one replaces it in
        // between.
        if (SnapshotPtr w = currentWorld()) {
          // Every snapshot below has MS % 5 people, each named after MS.
          EXPECT_EQ(w->Peds.size(), static_cast<std::size_t>(w->MS % 5));
          for (const auto& p : w->Peds) EXPECT_EQ(p.ID, std::to_string(w->MS));
          reads.fetch_add(1);
        }
        (void)gameState();
      }
    });
  // For example, ms = 7 gives two people, both with the ID 7. A reader that saw parts of two
  // snapshots would find a wrong count or a wrong ID.
  for (int ms = 1; ms <= 2000; ++ms) {
    test::SnapshotLine line;
    line.ms(ms).people();
    for (int i = 0; i < ms % 5; ++i) line.person(test::SnapPerson(std::to_string(ms)));
    handleGameLine(line.line());
  }
  // Without this the test could pass with readers that hardly ran.
  ASSERT_TRUE(test::waitUntil([&] { return reads.load() > 100; }));
  // The readers watch this flag and not a stop token, so it has to be set before their threads are
  // joined at the end of the test.
  stop = true;
}

}  // namespace
}  // namespace corvane
