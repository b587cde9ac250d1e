#pragma once
// The voices' side of the personas' port.
#include <memory>

#include "program/persona/voices_port.h"

namespace corvane::voices {

// What the voices answer the personas, for the voices' install to set.
std::shared_ptr<persona::VoicesPort> forPersona();

}  // namespace corvane::voices
