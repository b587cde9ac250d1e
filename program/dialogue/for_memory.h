#pragma once
// The dialogue engine's side of the memory's port.
#include <memory>

#include "program/memory/dialogue_port.h"

namespace corvane::dialogue {

// What the dialogue engine answers the memory (which models are animals), for the dialogue's install to set.
std::shared_ptr<memory::DialoguePort> forMemory();

}  // namespace corvane::dialogue
