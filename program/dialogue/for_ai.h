#pragma once
// The dialogue engine's side of the decisions' port.
#include <memory>

#include "program/ai/dialogue_port.h"

namespace corvane::dialogue {

// What the dialogue engine answers the decisions (a question put to a chat model), for the dialogue's
// install to set.
std::shared_ptr<ai::DialoguePort> forAi();

}  // namespace corvane::dialogue
