#pragma once
// The actions' side of the senses' port.
#include <memory>

#include "program/senses/actions_port.h"

namespace corvane::actions {

// What the actions answer the senses, for the actions' install to set.
std::shared_ptr<senses::ActionsPort> forSenses();

}  // namespace corvane::actions
