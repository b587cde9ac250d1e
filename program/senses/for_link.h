#pragma once
// The senses' side of the game link's port.
#include <memory>

#include "program/link/senses_port.h"

namespace corvane::senses {

// What the senses answer the game link, for the senses' install to set.
std::shared_ptr<link::SensesPort> forLink();

}  // namespace corvane::senses
