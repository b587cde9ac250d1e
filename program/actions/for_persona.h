#pragma once
// The actions' side of the personas' port.
#include <memory>

#include "program/persona/actions_port.h"

namespace corvane::actions {

// What the actions answer the personas, for the actions' install to set.
std::shared_ptr<persona::ActionsPort> forPersona();

}  // namespace corvane::actions
