/*
 * Runs the bounded queue and the hub under load and checks the counts and numbering that remain.
 * In the threaded tests an inner scope joins the senders, so nothing is still being sent when the
 * results are read.
 */
#include "program/base/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "program/base/hub.h"

namespace corvane {
namespace {

TEST(BoundedQueueStress, ManySendersOneReaderNothingLostOrDuplicated) {
  BoundedQueue<int> q(64);
  constexpr int kSenders = 8, kEach = 5000;
  std::vector<int> seen(kSenders * kEach, 0);
  std::jthread reader([&](std::stop_token stop) {
    int got = 0;
    while (got < kSenders * kEach && !stop.stop_requested()) {
      if (auto v = q.popFor(std::chrono::seconds(10))) {
        // Only the reader writes these plain ints, and the test reads them after the join.
        ++seen[*v];
        ++got;
      }
    }
  });
  {
    std::vector<std::jthread> senders;
    for (int s = 0; s < kSenders; ++s)
      senders.emplace_back([&, s] {
        // Each value is its own index: sender 2's item 7 is 10007.
        for (int i = 0; i < kEach; ++i) ASSERT_TRUE(q.pushFor(s * kEach + i, std::chrono::seconds(30)));
      });
  }
  // A bare join requests no stop, so the reader first takes all 40000 items.
  reader.join();
  for (int count : seen) ASSERT_EQ(count, 1);
}

TEST(BoundedQueueStress, TryPushNeverWaitsAndCountsDrops) {
  BoundedQueue<int> q(4);
  int accepted = 0;
  for (int i = 0; i < 10; ++i) accepted += q.tryPush(i);
  EXPECT_EQ(accepted, 4);
  EXPECT_EQ(q.dropped(), 6u);
  // Clearing returns the four items held and makes room for the next push.
  EXPECT_EQ(q.clear(), 4u);
  EXPECT_TRUE(q.tryPush(1));
}

TEST(HubStress, PublishersAndSubscribersConcurrently) {
  constexpr int kPublishers = 6, kEach = 500;
  std::atomic<bool> done{false};
  std::vector<std::jthread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&] {
      while (!done) {
        auto s = subscribe();
        for (int i = 0; i < 50; ++i) s->tryPop();
        s.end();
        (void)feedSnapshot();
      }
    });
  {
    std::vector<std::jthread> publishers;
    for (int p = 0; p < kPublishers; ++p)
      publishers.emplace_back([] {
        for (int i = 0; i < kEach; ++i) {
          publish("system", "", "x");
          broadcast("call", Json{{"i", i}});
        }
      });
  }
  // Must precede the clear, which joins readers that watch only this flag.
  done = true;
  readers.clear();
  auto feed = feedSnapshot();
  ASSERT_EQ(feed.size(), kFeedItems);
  // Consecutive IDs show that concurrent publishers left no gap or swap.
  for (std::size_t i = 1; i < feed.size(); ++i) ASSERT_EQ(feed[i].ID, feed[i - 1].ID + 1);
}

}  // namespace
}  // namespace corvane
