#pragma once
// The companions' side of the NPC store's port.
#include <memory>

#include "program/npcs/companions_port.h"

namespace corvane::companions {

// What the companions answer the NPC store, for the companions' install to set.
std::shared_ptr<npcs::CompanionsPort> forNpcs();

}  // namespace corvane::companions
