#pragma once
// The voices' side of the NPC store's port.
#include <memory>

#include "program/npcs/voice_port.h"

namespace corvane::voices {

// What the voices, and the speech engines under them, answer the NPC store, for the voices' install to set.
std::shared_ptr<npcs::VoicePort> forNpcs();

}  // namespace corvane::voices
