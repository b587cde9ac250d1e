#pragma once
// The vehicles' side of the game link's port.
#include <memory>

#include "program/link/vehicles_port.h"

namespace corvane::vehicles {

// What the vehicles answer the game link, for the vehicles' install to set.
std::shared_ptr<link::VehiclesPort> forLink();

}  // namespace corvane::vehicles
