/*
 * Builds events placed at the player and hands batched ones to the bus in the order they were
 * collected.
 */
#include "program/senses/world_events.h"

#include "program/config/config.h"

namespace corvane::senses {

double nearbyRadius() {
  double radius = C()->NearbyRadius;
  return radius < 5 ? 16.0 : radius;
}

events::WorldEvent playerEvent(const Snapshot& current, std::string kind, std::string key, Duration window,
                               int importance, std::string text, Json data, bool narrate) {
  const Player& p = current.PlayerState;
  // The event points to current instead of copying it, so current must outlive the event,
  // including its wait in an EventBatch.
  return {.World = &current,
          .Kind = std::move(kind),
          .Key = std::move(key),
          .Window = window,
          .Importance = importance,
          .Text = std::move(text),
          .X = p.X,
          .Y = p.Y,
          .Z = p.Z,
          .Actors = {"player"},
          .Narrate = narrate,
          .Extra = std::move(data)};
}

void EventBatch::flush() {
  for (auto& e : events_) events::addEventData(std::move(e));
  events_.clear();
}

}  // namespace corvane::senses
