#pragma once
// The NPC store's side of the game link's port.
#include <memory>

#include "program/link/npcs_port.h"

namespace corvane::npcs {

// What the NPC store answers the game link, for the NPC store's install to set.
std::shared_ptr<link::NpcsPort> forLink();

}  // namespace corvane::npcs
