#pragma once
// The memory area's side of the template catalogue's port.
#include <memory>

#include "program/templates/memory_port.h"

namespace corvane::memory {

// What the memory area answers the template catalogue, for the memory area's install to set.
std::shared_ptr<templates::MemoryPort> forTemplates();

}  // namespace corvane::memory
