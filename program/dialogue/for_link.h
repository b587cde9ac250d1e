#pragma once
// The dialogue's side of the game link's port.
#include <memory>

#include "program/link/dialogue_port.h"

namespace corvane::dialogue {

// What the dialogue answers the game link, for the dialogue's install to set.
std::shared_ptr<link::DialoguePort> forLink();

}  // namespace corvane::dialogue
