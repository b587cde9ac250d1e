#pragma once
// The senses' road onto the event bus: events of the player at the player's position, and a batch that
// collects events under a detector's own lock and adds them once the lock is let go (adding an event
// stores witness memories, which no senses lock may be held across).
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/events/bus.h"
#include "program/link/snapshot.h"

namespace corvane::senses {

inline double distance3(double ax, double ay, double az, double bx, double by, double bz) {
  return std::hypot(ax - bx, ay - by, az - bz);
}
inline double distance2(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }
inline double fromPlayer(const Snapshot& world, const Ped& p) {
  const Player& me = world.PlayerState;
  return distance3(p.X, p.Y, p.Z, me.X, me.Y, me.Z);
}

// The nearby radius of the settings: below 5 it means 16 m.
double nearbyRadius();

// An event of the player's (actors ["player"]), at the player's position in current.
events::WorldEvent playerEvent(const Snapshot& current, std::string kind, std::string key, Duration window,
                               int importance, std::string text, Json data = nullptr, bool narrate = false);

// Events collected to be added later, in order.
class EventBatch {
 public:
  void add(events::WorldEvent event) { events_.push_back(std::move(event)); }
  // Adds every collected event to the bus, oldest first. Call with no senses lock held.
  void flush();

 private:
  std::vector<events::WorldEvent> events_;
};

}  // namespace corvane::senses
