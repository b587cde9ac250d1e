/*
 * Numbers and stores feed items, and hands each message as serialised JSON to the queues of the
 * connected streams. Publishing and broadcasting both emit under one mutex, so all streams are
 * offered messages in the same order. The free functions forward to the hub held as a program
 * part.
 */
#include "program/base/hub.h"

#include "program/base/log.h"
#include "program/base/program.h"

namespace corvane {

void FeedHub::publish(std::string_view kind, std::string_view who, std::string_view text, Json data) {
  std::lock_guard lock(mutex_);
  FeedItem item{++counter_, clockTime(), std::string(kind), std::string(text), std::string(who), std::move(data)};
  feed_.push_back(item);
  while (feed_.size() > kFeedItems) feed_.pop_front();
  // Written under the lock, so the session log gets the items in the feed's order.
  writeSessionLog(item.Kind, item.Who.empty() ? item.Text : item.Who + ": " + item.Text);
  Json message = Json::object();
  message["type"] = "feed";
  message["item"] = toJson(item);
  streams_.emit(dumpJson(message));
}

void FeedHub::broadcast(std::string_view type, const Json& data) {
  Json message = Json::object();
  message["type"] = type;
  message["data"] = data;
  // Serialised before the lock is taken, which keeps the locked part short.
  std::string bytes = dumpJson(message);
  std::lock_guard lock(mutex_);
  streams_.emit(bytes);
}

FeedStream FeedHub::subscribe() {
  auto queue = std::make_shared<Subscriber>(kSubscriberQueue);
  // The connection holds the queue weakly: a stream whose reader went away costs nothing.
  std::weak_ptr<Subscriber> weak = queue;
  auto subscription = streams_.connect([weak](const std::string& bytes) {
    if (auto q = weak.lock()) q->tryPush(bytes);
  });
  // The handle takes the only lasting strong reference, so the queue dies with it.
  return FeedStream(std::move(queue), std::move(subscription));
}

std::vector<FeedItem> FeedHub::snapshot() const {
  std::lock_guard lock(mutex_);
  return {feed_.begin(), feed_.end()};
}

void publish(std::string_view kind, std::string_view who, std::string_view text, Json data) {
  part<FeedHub>().publish(kind, who, text, std::move(data));
}
void broadcast(std::string_view type, const Json& data) { part<FeedHub>().broadcast(type, data); }
FeedStream subscribe() { return part<FeedHub>().subscribe(); }
std::vector<FeedItem> feedSnapshot() { return part<FeedHub>().snapshot(); }

}  // namespace corvane
