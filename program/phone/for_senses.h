#pragma once
// The phone's side of the senses' port.
#include <memory>

#include "program/senses/phone_port.h"

namespace corvane::phone {

// What the phone answers the senses, for the phone's install to set.
std::shared_ptr<senses::PhonePort> forSenses();

}  // namespace corvane::phone
