#pragma once
// The dashboard feed hub: the last 500 feed items, and live messages to every dashboard stream.
// Publishers never wait: a subscriber whose queue of 64 is full loses messages.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "program/core/bounded_queue.h"
#include "program/core/jsonfields.h"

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
    return std::tuple{field("id", &FeedItem::ID), field("time", &FeedItem::Time), field("kind", &FeedItem::Kind),
                      field("text", &FeedItem::Text), field("who", &FeedItem::Who, Omit::Empty),
                      field("data", &FeedItem::Data, Omit::Empty)};
  }
};

// One dashboard stream's queue of serialised JSON messages.
using Subscriber = BoundedQueue<std::string>;

// Adds an item to the feed, writes it to the session log and offers it to every subscriber.
void publish(std::string_view kind, std::string_view who, std::string_view text, Json data = nullptr);
// Offers {"type": type, "data": data} to every subscriber; nothing is kept.
void broadcast(std::string_view type, const Json& data);
// A new subscriber queue, registered at once.
std::shared_ptr<Subscriber> subscribe();
// Removes the queue; it receives nothing more.
void unsubscribe(const std::shared_ptr<Subscriber>& queue);
// A copy of the feed, oldest first.
std::vector<FeedItem> feedSnapshot();

}  // namespace corvane
