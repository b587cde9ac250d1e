#pragma once
// The vehicles' side of the NPC store's port.
#include <memory>

#include "program/npcs/vehicles_port.h"

namespace corvane::vehicles {

// What the vehicles answer the NPC store, for the vehicles' install to set.
std::shared_ptr<npcs::VehiclesPort> forNpcs();

}  // namespace corvane::vehicles
