#pragma once
// The memory area's side of the embedding switch's port.
#include <memory>

#include "program/ai/memory_port.h"

namespace corvane::memory {

// What the memory store answers the embedding switch (every memory embedded again), for the memory
// area's install to set.
std::shared_ptr<ai::MemoryPort> forAi();

}  // namespace corvane::memory
