/*
 * Follows messages from publish() and broadcast() into subscribers' queues, and published items
 * into the feed that keeps the latest ones. The feed is shared by the whole process, so its test
 * counts from the first ID it sees. Subscribers have bounded queues of their own and get only what
 * is sent between subscribe() and end().
 */
#include "program/base/hub.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Hub, FeedKeepsTheLast500) {
  std::int64_t first = 0;
  for (int i = 0; i < 600; ++i) {
    publish("system", "", "item " + std::to_string(i));
    if (i == 0) first = feedSnapshot().back().ID;
  }
  auto feed = feedSnapshot();
  ASSERT_EQ(feed.size(), kFeedItems);
  // Of 600 items the oldest 100 are gone, so IDs run from first + 100 to first + 599, which is 500
  // items.
  EXPECT_EQ(feed.front().ID, first + 100);
  EXPECT_EQ(feed.back().ID, first + 599);
  EXPECT_EQ(feed.back().Text, "item 599");
}

TEST(Hub, StreamMessageLeavesOutEmptyWhoAndData) {
  auto s = subscribe();
  publish("system", "", "Game connected");
  auto message = s->tryPop();
  // Ended before the ASSERT, which would leave the test early.
  s.end();
  ASSERT_TRUE(message);
  auto j = Json::parse(*message);
  EXPECT_EQ(j["type"], "feed");
  std::vector<std::string> keys;
  for (auto it = j["item"].begin(); it != j["item"].end(); ++it) keys.push_back(it.key());
  // Comparing lists checks the order of the keys as well as which ones are present.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "time", "kind", "text"}));
  EXPECT_EQ(j["item"]["text"], "Game connected");
}

TEST(Hub, WhoAndDataAppearWhenSet) {
  auto s = subscribe();
  publish("action", "Ann", "waves", Json{{"emote", "wave"}});
  broadcast("dialogue", Json{{"line", "hi"}});
  auto item = Json::parse(*s->tryPop());
  auto cast = Json::parse(*s->tryPop());
  s.end();
  EXPECT_EQ(item["item"]["who"], "Ann");
  EXPECT_EQ(item["item"]["data"]["emote"], "wave");
  EXPECT_EQ(cast, (Json{{"type", "dialogue"}, {"data", {{"line", "hi"}}}}));
}

TEST(Hub, SubscriberThatNeverReadsLosesMessagesOthersDoNot) {
  auto stuck = subscribe();
  auto reader = subscribe();
  int received = 0;
  for (int i = 0; i < 1000; ++i) {
    publish("system", "", "x");
    while (reader->tryPop()) ++received;
  }
  EXPECT_EQ(stuck->size(), kSubscriberQueue);
  // What did not fit is counted, so kept and dropped add up to 1000.
  EXPECT_EQ(stuck->dropped(), 1000 - kSubscriberQueue);
  EXPECT_EQ(received, 1000);
  stuck.end();
  reader.end();
}

TEST(Hub, UnsubscribedQueueGetsNothingMore) {
  auto s = subscribe();
  publish("system", "", "one");
  s.end();
  publish("system", "", "two");
  // Ending the subscription leaves the queue readable, with its one earlier message.
  EXPECT_EQ(s->size(), 1u);
}

}  // namespace
}  // namespace corvane
