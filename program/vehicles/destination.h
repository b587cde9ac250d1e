#pragma once
// The GPS destination watch: while the player drives someone, the map waypoint is where the ride goes.
// A task names the waypoint every 3 s and tells of it being set, changed or cleared; passengers get a
// prompt line on where they are heading; arrival checks ask for the destination set lately; a place a
// person set the waypoint to keeps its name. One lock guards the three tables; it is never held across
// the waypoint request, the place lookup or an event.
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "program/base/clock.h"

namespace corvane::vehicles {

struct PlayerDest {
  double X = 0, Y = 0, Z = 0;
  std::string Name;
  bool Set = false;
  SystemTime At{};
};

// How many named cells are kept; the oldest go first.
inline constexpr std::size_t kDestNamesKept = 1000;

// The destination last set or changed, when that was at most 20 minutes ago. Any task.
std::optional<PlayerDest> lastDest();
// The name a person gave the place it put the waypoint on, for the 10 m cell of (x, y). Any task.
void noteDestName(const std::string& name, double x, double y);
// The name of a map point: the noted name of its cell, else the named place within 60 m (with its
// district), else the point's location words. Any task.
std::string destName(double x, double y);
// The prompt line for a passenger of the player's car (an entity id); empty for anyone else. Any task.
std::string destNote(std::string_view id);
// One pass of the watch (asks the game for the waypoint: not on the line consumer); the stop ends the
// wait for the game's answer.
void destWatchPass(std::stop_token stop);
// The watch task: a pass every 3 s until the stop.
void runDestWatch(std::stop_token stop);
// Forgets every destination and name (a test's fresh start).
void clearDestinations();

}  // namespace corvane::vehicles
