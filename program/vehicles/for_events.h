#pragma once
// The vehicles' side of the event bus's port.
#include <memory>

#include "program/events/vehicles_port.h"

namespace corvane::vehicles {

// What the vehicles answer the event bus, for the vehicles' install to set.
std::shared_ptr<events::VehiclesPort> forEvents();

}  // namespace corvane::vehicles
