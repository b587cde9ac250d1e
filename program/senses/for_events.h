#pragma once
// The senses' side of the event bus's port.
#include <memory>

#include "program/events/senses_port.h"

namespace corvane::senses {

// What the senses answer the event bus, for the senses' install to set.
std::shared_ptr<events::SensesPort> forEvents();

}  // namespace corvane::senses
