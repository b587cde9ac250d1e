#pragma once
// The voices' side of the dialogue engine's port.
#include <memory>

#include "program/dialogue/voices_port.h"

namespace corvane::voices {

// What the voices answer the dialogue engine, for the voices' install to set.
std::shared_ptr<dialogue::VoicesPort> forDialogue();

}  // namespace corvane::voices
