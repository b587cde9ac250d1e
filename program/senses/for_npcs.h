#pragma once
// The senses' side of the NPC store's port.
#include <memory>

#include "program/npcs/senses_port.h"

namespace corvane::senses {

// What the senses answer the NPC store, for the senses' install to set.
std::shared_ptr<npcs::SensesPort> forNpcs();

}  // namespace corvane::senses
