#pragma once
// The phone's side of the actions' port.
#include <memory>

#include "program/actions/phone_port.h"

namespace corvane::phone {

// What the phone answers the actions, for the phone's install to set.
std::shared_ptr<actions::PhonePort> forActions();

}  // namespace corvane::phone
