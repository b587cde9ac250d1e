#pragma once
// The program's side of the spawn protocol and the small world queries that bringing a person or a car
// into the game rests on, with the geometry and waits the car, travel, ride and visit code share.
//
// The functions that send a request or wait (spawnAt, roadNode, interiorAt, entityInfo, takeTrafficCar,
// seatDriver, waitSeen) run on the caller's own task and never on the line consumer, which delivers
// their answers; there the requests are refused at once. The others are plain computations.
#include <optional>
#include <string>
#include <string_view>

#include "program/base/clock.h"
#include "program/link/command_catalogue.h"
#include "program/link/snapshot.h"
#include "program/npcs/recall_person.h"

namespace corvane::vehicles {

using npcs::inWorld;
using npcs::spawnAt;
using npcs::SpawnKind;
using npcs::spawnPersonAt;
using npcs::uniqueCharacter;

struct RoadSpot {
  double X = 0, Y = 0, Z = 0, H = 0;  // metres; heading in degrees
};

// The road node nearest to the point, or none (not found, unanswered, or lookups switched off). Waits up
// to 30 s for play, then up to 3 s for the answer. Six unanswered lookups while playing switch lookups off
// for a minute; after that three more switch them off again.
std::optional<RoadSpot> roadNode(double x, double y, double z);
// Counts one unanswered lookup (roadNode only).
void roadNodeMiss();
// Whether lookups are switched off now (for tests and the status).
bool roadNodeSwitchedOff();

// The interior id at the point, or -1 when none answered.
int interiorAt(double x, double y, double z);

struct EntInfo {
  bool Exists = false;
  double X = 0, Y = 0, Z = 0;
  std::string MK, Drv;
  bool Veh = false;
};
struct EntAnswer {
  EntInfo info;
  bool answered = false;
};
// The game's word on one entity; not answered for an empty id, no connection, or no answer in 3 s.
EntAnswer entityInfo(std::string_view entity);

struct TrafficCar {
  std::string MK;
  double X = 0, Y = 0, Z = 0, H = 0, Speed = 0;
};
// The first traffic car the game offers between the two distances, or none.
std::optional<TrafficCar> takeTrafficCar(double nearDistance, double farDistance);

// A point d metres behind the player, on the camera's side; from the heading when the camera is unset
// or on top of the player.
Position spawnBehind(const Snapshot& world, double d);
// spawnBehind turned about the player by a degrees (counter-clockwise).
Position spawnBehindTurn(const Snapshot& world, double d, double a);

// Whether the ped shows up in a snapshot before the time-out (looking every 250 ms).
bool waitSeen(std::string_view ped, Duration timeout);

// Seats the ped at the wheel, up to 4 tries; logs when it gives up. Between tries it waits for play, at
// most 30 s; a game that stays paused or gone ends the tries.
void seatDriver(std::string_view name, std::string_view ped, std::string_view vehicle);

// Whether a spawn error means that nothing was spawned (safe to try elsewhere).
bool spawnSurelyNothing(std::string_view error);

// Asks the plug-in to load VeviVari when load_vevivari is on; logs when the library is missing.
void maybeLoadVeviVari();

}  // namespace corvane::vehicles
