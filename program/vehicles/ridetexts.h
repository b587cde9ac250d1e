#pragma once
// What lets the rest of the program talk about rides and start them: the map waypoint, where a person
// was headed anyway, the "Cars around" list and its ids, the ride prompt lines, the four ride actions and
// the ride that starts when the player gets into a person's car.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::vehicles {

struct Waypoint {
  bool active = false;
  double x = 0, y = 0, z = 0;
};
// The game's map waypoint; none active without an answer in 3 s. Not on the line consumer.
Waypoint waypointNow();
// Where the person was headed anyway (the schedule entry in force, else home), more than 150 m from the
// player.
std::optional<Place> ownDestination(const npcs::NPC& npc);
// The "Cars around" list for the person (at most six within 40 m, in snapshot order); remembers its ids.
std::string carsAroundText(std::string_view ped);
// The vehicle behind a listed id ("C2", any case and blanks).
std::optional<VehInfo> carByRef(std::string_view key, std::string_view ref);
// The display name of a vehicle model; "a car" when unknown.
std::string vehicleName(std::string_view modelKey);
// Prompt lines for a driver of a running ride, and for a fellow passenger of one.
std::vector<std::string> rideNote(std::string_view key);
std::vector<std::string> travelNote(std::string_view ped);
// Puts the four ride actions into their places (install step).
void addRideActions();
// The player got into the driver's car: starts the driver's own trip with the player (a job of its own).
void onHopIn(const std::string& driver);

}  // namespace corvane::vehicles
