#pragma once
// The player's car as people see it: the car last noted with its tier, the district it stands out in,
// who is at the wheel while the player rides along, and what the companions riding in it have already
// said about the driving this ride.
#include <string>
#include <string_view>
#include <vector>

#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::vehicles {

// Notes the player's car on every snapshot; getting into a vehicle starts a new ride with clean
// counters. The line consumer.
void notePlayerCar(const Snapshot& world);
// "high", "mid", "low" or empty for the player's car of the snapshot.
std::string playerCarTier(const Snapshot& world);
// Zero or one line on how the player's car looks in the district around it, for a stranger near the
// player. Prompt-building tasks.
std::vector<std::string> carAreaNote(const npcs::NPC& person);
// Counts a companion's line that complains about the driving (and mentions a red light) while it rides
// in the player's car. Any task.
void countDriveNag(const std::string& speaker, const std::string& line);
// The driving was complained about twice this ride; a red light was mentioned this ride.
bool driveNagged();
bool redLightNagged();
// True once a ride for the player's first red light, unless a companion already mentioned one.
bool claimRedLight();
// Up to two lines for a companion riding in the player's car: who drives, and what not to repeat.
std::vector<std::string> driveNagNote(const npcs::NPC& person);

// Forgets the car and the ride (tests and benchmarks).
void clearCarView();

}  // namespace corvane::vehicles
