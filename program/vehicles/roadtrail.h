#pragma once
// The road trail: the road points the player and other drivers drove lately, one per 6 m cell, kept in
// memory so that a car can start on a road when no road node answers.
#include <cstddef>
#include <optional>

#include "program/link/snapshot.h"
#include "program/vehicles/spawn_requests.h"

namespace corvane::vehicles {

// Records the player's and the moving drivers' points of one snapshot; prunes points older than 30
// minutes when the trail holds more than 20,000 cells. On the line consumer, every snapshot.
void noteRoadTrail(const Snapshot& world);
// The trail point whose horizontal distance from (x, y) lies in [min, max] and is nearest to want.
std::optional<RoadSpot> trailSpot(double x, double y, double min, double max, double want);
// The number of cells held.
std::size_t roadTrailSize();
// Empties the trail (tests and benchmarks).
void clearRoadTrail();

}  // namespace corvane::vehicles
