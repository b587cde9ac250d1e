#pragma once
// The actions' side of the game link's port.
#include <memory>

#include "program/link/actions_port.h"

namespace corvane::actions {

// What the actions answer the game link, for the actions' install to set.
std::shared_ptr<link::ActionsPort> forLink();

}  // namespace corvane::actions
