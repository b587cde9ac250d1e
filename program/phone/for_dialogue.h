#pragma once
// The phone's side of the dialogue engine's port.
#include <memory>

#include "program/dialogue/phone_port.h"

namespace corvane::phone {

// What the phone answers the dialogue engine, for the phone's install to set.
std::shared_ptr<dialogue::PhonePort> forDialogue();

}  // namespace corvane::phone
