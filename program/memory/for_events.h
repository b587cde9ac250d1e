#pragma once
// The memory area's side of the event bus's port.
#include <memory>

#include "program/events/memory_port.h"

namespace corvane::memory {

// What the memory area answers the event bus's triggers, for the memory area's install to set.
std::shared_ptr<events::MemoryPort> forEvents();

}  // namespace corvane::memory
