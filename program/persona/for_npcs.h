#pragma once
// The personas' side of the NPC store's port.
#include <memory>

#include "program/npcs/persona_port.h"

namespace corvane::persona {

// What the personas answer the NPC store, for the personas' install to set.
std::shared_ptr<npcs::PersonaPort> forNpcs();

}  // namespace corvane::persona
