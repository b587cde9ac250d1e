#pragma once
// The actions' side of the dialogue engine's port.
#include <memory>

#include "program/dialogue/actions_port.h"

namespace corvane::actions {

// What the actions answer the dialogue engine, for the actions' install to set.
std::shared_ptr<dialogue::ActionsPort> forDialogue();

}  // namespace corvane::actions
