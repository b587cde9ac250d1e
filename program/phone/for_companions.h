#pragma once
// The phone's side of the companions' port.
#include <memory>

#include "program/companions/phone_port.h"

namespace corvane::phone {

// What the phone answers the companions, for the phone's install to set.
std::shared_ptr<companions::PhonePort> forCompanions();

}  // namespace corvane::phone
