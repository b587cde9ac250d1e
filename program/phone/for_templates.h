#pragma once
// The phone's side of the template catalogue's port.
#include <memory>

#include "program/templates/phone_port.h"

namespace corvane::phone {

// What the phone answers the template catalogue, for the phone's install to set.
std::shared_ptr<templates::PhonePort> forTemplates();

}  // namespace corvane::phone
