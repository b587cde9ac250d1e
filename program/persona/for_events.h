#pragma once
// The personas' side of the event bus's port.
#include <memory>

#include "program/events/persona_port.h"

namespace corvane::persona {

// What the personas answer the event bus, for the personas' install to set.
std::shared_ptr<events::PersonaPort> forEvents();

}  // namespace corvane::persona
