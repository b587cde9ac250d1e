#pragma once
// The phone's side of the vehicles' port.
#include <memory>

#include "program/vehicles/phone_port.h"

namespace corvane::phone {

// What the phone answers the vehicles, for the phone's install to set.
std::shared_ptr<vehicles::PhonePort> forVehicles();

}  // namespace corvane::phone
