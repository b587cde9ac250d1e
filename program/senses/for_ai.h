#pragma once
// The senses' side of the scene descriptions' port.
#include <memory>

#include "program/ai/senses_port.h"

namespace corvane::senses {

// What the senses answer the scene descriptions (the inventory of a screenshot's spot, the object the player
// looks at and its name), for the senses' install to set.
std::shared_ptr<ai::SensesPort> forAi();

}  // namespace corvane::senses
