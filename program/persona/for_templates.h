#pragma once
// The personas' side of the template catalogue's port.
#include <memory>

#include "program/templates/persona_port.h"

namespace corvane::persona {

// What the personas answer the template catalogue, for the personas' install to set.
std::shared_ptr<templates::PersonaPort> forTemplates();

}  // namespace corvane::persona
