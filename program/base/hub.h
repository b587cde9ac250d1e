#pragma once
// The dashboard feed hub: the last 500 feed items, and live messages to every dashboard stream.
// Publishers never wait: a subscriber whose queue of 64 is full loses messages.
#include <cstdint>
#include <deque>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "program/base/bounded_queue.h"
#include "program/base/jsonfields.h"
#include "program/base/signal.h"

namespace corvane {

inline constexpr std::size_t kFeedItems = 500;
inline constexpr std::size_t kSubscriberQueue = 64;

struct FeedItem {
  std::int64_t ID = 0;
  std::string Time;
  std::string Kind;
  std::string Text;
  std::string Who;
  Json Data;  // null when absent

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &FeedItem::ID),
                      field("time", &FeedItem::Time),
                      field("kind", &FeedItem::Kind),
                      field("text", &FeedItem::Text),
                      field("who", &FeedItem::Who, Omit::Empty),
                      field("data", &FeedItem::Data, Omit::Empty)};
  }
};

// One dashboard stream's queue of serialised JSON messages.
using Subscriber = BoundedQueue<std::string>;

// A dashboard stream's subscription: the queue it reads and the connection that fills it. Receives
// nothing more once ended (end() or destruction). Move-only.
class FeedStream {
 public:
  FeedStream(std::shared_ptr<Subscriber> queue, Subscription subscription)
      : queue_(std::move(queue)), subscription_(std::move(subscription)) {}
  Subscriber* operator->() const { return queue_.get(); }
  Subscriber& queue() const { return *queue_; }
  void end() { subscription_.reset(); }

 private:
  std::shared_ptr<Subscriber> queue_;
  Subscription subscription_;
};

// The feed hub (a part of the program).
class FeedHub {
 public:
  void publish(std::string_view kind, std::string_view who, std::string_view text, Json data);
  void broadcast(std::string_view type, const Json& data);
  FeedStream subscribe();
  std::vector<FeedItem> snapshot() const;

 private:
  // Guards counter_ and feed_, and orders the messages of concurrent publishers. The session log's
  // mutex is taken inside it, never around it.
  mutable std::mutex mutex_;
  std::int64_t counter_ = 0;
  std::deque<FeedItem> feed_;
  Signal<std::string> streams_;  // each dashboard stream's queue, offered every message under mutex_
};

// Shorthands for the program's hub.
// Adds an item to the feed, writes it to the session log and offers it to every subscriber.
void publish(std::string_view kind, std::string_view who, std::string_view text, Json data = nullptr);
// Offers {"type": type, "data": data} to every subscriber; nothing is kept.
void broadcast(std::string_view type, const Json& data);
// A new subscriber queue, registered at once; it ends with its handle.
FeedStream subscribe();
// A copy of the feed, oldest first.
std::vector<FeedItem> feedSnapshot();

}  // namespace corvane
