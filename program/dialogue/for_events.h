#pragma once
// The dialogue engine's side of the event bus's port.
#include <memory>

#include "program/events/dialogue_port.h"

namespace corvane::dialogue {

// What the dialogue engine answers the event bus, for the dialogue's install to set.
std::shared_ptr<events::DialoguePort> forEvents();

}  // namespace corvane::dialogue
