#pragma once
// The dialogue engine's side of the template catalogue's port.
#include <memory>

#include "program/templates/dialogue_port.h"

namespace corvane::dialogue {

// What the dialogue engine answers the template catalogue, for the dialogue's install to set.
std::shared_ptr<templates::DialoguePort> forTemplates();

}  // namespace corvane::dialogue
