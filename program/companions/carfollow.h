#pragma once
// A companion following the player in a car of its own: one loop per companion that gets it into its
// car, keeps it driving after the player, parks it near the player on foot, lets it get out at the
// waypoint, backs a stuck car out, and sends it out of any vehicle that is not its own car at the wheel.
// The loop is a job (program/base/jobs.h).
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/base/hook.h"
#include "program/link/command_catalogue.h"
#include "program/npcs/npc.h"

namespace corvane::companions {

// What the loop asks of the vehicles (a part of the program).
struct CarFollowPoints {
  struct Waypoint {
    bool active = false;
    double x = 0, y = 0, z = 0;
  };
  // Both are called in the car-follow job only. The game's map waypoint (up to 3 s). Absent: none active.
  Hook<Waypoint()> waypointNow{Fill::Vehicles, "CarFollowPoints.waypointNow"};
  // The usable model key of the person's own car; empty for none. Absent: empty (any car counts as theirs).
  Hook<std::string(const npcs::NPC& npc)> ownCarModel{Fill::Vehicles, "CarFollowPoints.ownCarModel"};
};
CarFollowPoints& carFollowPoints();

// Whether a loop runs for the companion with that store key.
bool carFollowing(std::string_view key);
// Starts the loop for the person (a job of its own) unless one runs already; the error says why it
// could not start.
Result<void> startCarFollow(const npcs::NPC& person);
// Stops the person's loop; nothing without one.
void stopCarFollow(std::string_view key);
// "5,10,20": the near, mid and far follow times from the configuration, each outside 1-120 its default.
std::string carFollowTimes();

}  // namespace corvane::companions
