#pragma once
// The memory area's side of the NPC store's port.
#include <memory>

#include "program/npcs/memory_port.h"

namespace corvane::memory {

// What the memory area answers the NPC store, for the memory area's install to set.
std::shared_ptr<npcs::MemoryPort> forNpcs();

}  // namespace corvane::memory
