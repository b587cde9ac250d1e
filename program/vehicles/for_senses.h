#pragma once
// The vehicles' side of the senses' port.
#include <memory>

#include "program/senses/vehicles_port.h"

namespace corvane::vehicles {

// What the vehicles answer the senses, for the vehicles' install to set.
std::shared_ptr<senses::VehiclesPort> forSenses();

}  // namespace corvane::vehicles
