#pragma once
// A companion following the player in a car of its own: one loop per companion that gets it into its
// car, keeps it driving after the player, parks it near the player on foot, lets it get out at the
// waypoint, backs a stuck car out, and sends it out of any vehicle that is not its own car at the wheel.
// The loop is a job (program/base/jobs.h).
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/link/command_catalogue.h"
#include "program/npcs/npc.h"

namespace corvane::companions {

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
