#pragma once
// The vehicles' side of the actions' port.
#include <memory>

#include "program/actions/vehicles_port.h"

namespace corvane::vehicles {

// What the vehicles answer the actions, for the vehicles' install to set.
std::shared_ptr<actions::VehiclesPort> forActions();

}  // namespace corvane::vehicles
