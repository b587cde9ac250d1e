#pragma once
// Rides: a person giving the player (or someone standing nearby) a lift in their own car. The record,
// the store of rides (one per driver, kept after the end), starting one, the small queries other areas
// ask, and the loop that moves a ride from state to state once a second: a job of its own
// (program/base/jobs.h), whose refused start startRide reports as its error.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/clock.h"
#include "program/gamedata/data.h"
#include "program/npcs/npc.h"

namespace corvane::vehicles {

struct Ride {
  std::string Key, Driver, Name, Passenger, PassName, Veh, DestName;
  double DX = 0, DY = 0, DZ = 0;
  bool HasDest = false;
  std::string Why, State, Note;
  SteadyTime Started{};
  bool Own = false;
  std::string Bring;
  SteadyTime lastCmd{};
  // The loop's own.
  SteadyTime waitSince{}, lastHurry{}, lastLog{}, missSince{}, bestAt{}, slowSince{}, lt{};
  bool madeComp = false, asked = false, brought = false;
  double bestD = 0, pX = 0, pY = 0, pZ = 0, forX = 0, forY = 0, lx = 0, ly = 0;
  bool parkSet = false;
};
using RidePtr = std::shared_ptr<Ride>;

// The lock that guards the store and the shared fields of every ride (State, Note, Veh, the destination,
// Own, lastCmd).
std::mutex& ridesLock();

// Starts a ride: "<name> is coming with the car", or why not. own marks the driver's own trip that the
// player joins, set before the loop starts. May wait for the game (bringing the driver in): on the
// caller's task, never the line consumer.
Result<std::string> startRide(const npcs::NPC& driver, const std::string& passenger, const std::optional<Place>& dest,
                              const std::string& why, const std::string& bring = {}, bool own = false);
// The person's running ride, when there is one.
RidePtr activeRide(std::string_view key);
// Whether a running ride has this id as driver or passenger; false for "" and "player".
bool inRide(std::string_view id);
// The player's ride in "driving", "where_to" or "boarding".
RidePtr playerRideNow();
// One row per ride started in the last 30 minutes: driver, passenger, state, destination, note.
std::vector<std::map<std::string, std::string>> rideStatus();
// Fails the person's running ride with the note; whether there was one.
bool failActiveRide(std::string_view key, const std::string& note);
// Forgets every ride (tests).
void clearRides();

}  // namespace corvane::vehicles
