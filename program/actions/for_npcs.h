#pragma once
// The actions' side of the NPC store's port.
#include <memory>

#include "program/npcs/actions_port.h"

namespace corvane::actions {

// What the actions answer the NPC store, for the actions' install to set.
std::shared_ptr<npcs::ActionsPort> forNpcs();

}  // namespace corvane::actions
