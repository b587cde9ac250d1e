#pragma once
// The voices' side of the memory's port.
#include <memory>

#include "program/memory/voices_port.h"

namespace corvane::voices {

// What the voices answer the memory (how old a person sounds), for the voices' install to set.
std::shared_ptr<memory::VoicesPort> forMemory();

}  // namespace corvane::voices
