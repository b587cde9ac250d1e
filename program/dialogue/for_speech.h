#pragma once
// The dialogue engine's side of the speech's port.
#include <memory>

#include "program/speech/dialogue_port.h"

namespace corvane::dialogue {

// What the dialogue engine answers the speech (push-to-talk's words as the player's line), for the dialogue
// engine's install to set.
std::shared_ptr<speech::DialoguePort> forSpeech();

}  // namespace corvane::dialogue
