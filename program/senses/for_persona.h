#pragma once
// The senses' side of the personas' port.
#include <memory>

#include "program/persona/senses_port.h"

namespace corvane::senses {

// What the senses answer the personas, for the senses' install to set.
std::shared_ptr<persona::SensesPort> forPersona();

}  // namespace corvane::senses
