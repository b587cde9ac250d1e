#pragma once
// The vehicles' side of the companions' port.
#include <memory>

#include "program/companions/vehicles_port.h"

namespace corvane::vehicles {

// What the vehicles answer the companions, for the vehicles' install to set.
std::shared_ptr<companions::VehiclesPort> forCompanions();

}  // namespace corvane::vehicles
