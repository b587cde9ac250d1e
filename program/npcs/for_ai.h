#pragma once
// The NPC store's side of the AI client's port.
#include <memory>

#include "program/ai/npcs_port.h"

namespace corvane::npcs {

// What the NPC store answers the AI client (the speaker check of every chat call), for the store's
// install to set.
std::shared_ptr<ai::NpcsPort> forAi();

}  // namespace corvane::npcs
