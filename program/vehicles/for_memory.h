#pragma once
// The vehicles' side of the memory's port.
#include <memory>

#include "program/memory/vehicles_port.h"

namespace corvane::vehicles {

// What the vehicles answer the memory (the car catalogue's kinds, the taken car, who follows in their own
// car), for the vehicles' install to set.
std::shared_ptr<memory::VehiclesPort> forMemory();

}  // namespace corvane::vehicles
