#pragma once
// The senses' side of the dialogue engine's port.
#include <memory>

#include "program/dialogue/senses_port.h"

namespace corvane::senses {

// What the senses answer the dialogue engine, for the senses' install to set.
std::shared_ptr<dialogue::SensesPort> forDialogue();

}  // namespace corvane::senses
