#pragma once
// The voices' side of the speech's port.
#include <memory>

#include "program/speech/voices_port.h"

namespace corvane::voices {

// What the voices answer the speech as it picks and prepares a line's voice, for the voices' install to set.
std::shared_ptr<speech::VoicesPort> forSpeech();

}  // namespace corvane::voices
