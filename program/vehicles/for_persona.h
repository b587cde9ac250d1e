#pragma once
// The vehicles' side of the personas' port.
#include <memory>

#include "program/persona/vehicles_port.h"

namespace corvane::vehicles {

// What the vehicles answer the personas, for the vehicles' install to set.
std::shared_ptr<persona::VehiclesPort> forPersona();

}  // namespace corvane::vehicles
