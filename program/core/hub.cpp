/*
 * Numbers feed items, keeps the latest kFeedItems of them and pushes them as JSON text to each
 * subscriber's queue. One lock covers all of publish, so the feed, the log and the queues receive
 * items in the same order.
 */
#include "program/core/hub.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "program/core/log.h"

namespace corvane {
namespace {

// Guards counter, feed and subscribers. The session log's mutex is taken inside it, never around it.
std::mutex hubMutex;
std::int64_t counter = 0;
std::deque<FeedItem> feed;
std::vector<std::shared_ptr<Subscriber>> subscribers;

}  // namespace

void publish(std::string_view kind, std::string_view who, std::string_view text, Json data) {
  std::lock_guard lock(hubMutex);
  FeedItem item{++counter, clockTime(), std::string(kind), std::string(text), std::string(who), std::move(data)};
  feed.push_back(item);
  while (feed.size() > kFeedItems) feed.pop_front();
  // Runs with hubMutex held, so the hook must not call back into publish or broadcast.
  docWriteHook(item.Kind, item.Who.empty() ? item.Text : item.Who + ": " + item.Text);
  Json message = Json::object();
  message["type"] = "feed";
  message["item"] = toJson(item);
  std::string bytes = dumpJson(message);
  for (auto& s : subscribers) s->tryPush(bytes);
}

// Reaches only current subscribers: the message gets no number and is not kept in the feed.
void broadcast(std::string_view type, const Json& data) {
  Json message = Json::object();
  message["type"] = type;
  message["data"] = data;
  std::string bytes = dumpJson(message);
  std::lock_guard lock(hubMutex);
  for (auto& s : subscribers) s->tryPush(bytes);
}

// The queue receives only what comes later. Subscribing before feedSnapshot may show an item
// twice; the reverse order may miss one.
std::shared_ptr<Subscriber> subscribe() {
  auto queue = std::make_shared<Subscriber>(kSubscriberQueue);
  std::lock_guard lock(hubMutex);
  subscribers.push_back(queue);
  return queue;
}

void unsubscribe(const std::shared_ptr<Subscriber>& queue) {
  std::lock_guard lock(hubMutex);
  std::erase(subscribers, queue);
}

std::vector<FeedItem> feedSnapshot() {
  std::lock_guard lock(hubMutex);
  return {feed.begin(), feed.end()};
}

}  // namespace corvane
