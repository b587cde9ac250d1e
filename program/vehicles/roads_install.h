#pragma once
// The roads around the player in the vehicles' install: the road events and their reactions, who left
// which car, the player's car with its notes and the drive nagging, the car stops and the car menu.

namespace corvane::vehicles {

// Fills the points these wait for; from the vehicles' install.
void installRoads();

}  // namespace corvane::vehicles
