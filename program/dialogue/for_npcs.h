#pragma once
// The dialogue engine's side of the NPC store's port.
#include <memory>

#include "program/npcs/dialogue_port.h"

namespace corvane::dialogue {

// What the dialogue engine answers the NPC store, for the dialogue's install to set.
std::shared_ptr<npcs::DialoguePort> forNpcs();

}  // namespace corvane::dialogue
