#pragma once
// Car stops: the care readings of the player's vehicle on every snapshot (fuel, engine and body health,
// paint) turned into events when the player stopped for gas, had the car repaired or resprayed.
#include <cstddef>

#include "program/link/snapshot.h"

namespace corvane::vehicles {

// Compares the snapshot's care readings with the last ones of that vehicle and emits car_refueled,
// car_repaired or car_resprayed. The line consumer.
void detectCarStops(const Snapshot& world);

// The vehicles remembered now (tests); forgets them all (tests and benchmarks).
std::size_t carCareSize();
void clearCarCare();

}  // namespace corvane::vehicles
