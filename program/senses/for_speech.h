#pragma once
// The senses' side of the speech's port.
#include <memory>

#include "program/speech/senses_port.h"

namespace corvane::senses {

// What the senses answer the speech (radio station names, who is knocked out), for the senses' install to set.
std::shared_ptr<speech::SensesPort> forSpeech();

}  // namespace corvane::senses
