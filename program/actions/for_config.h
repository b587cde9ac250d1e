#pragma once
// The actions' side of the configuration's port.
#include <memory>

#include "program/config/actions_port.h"

namespace corvane::actions {

// What the actions answer the configuration (the built-in actions' switches, the paired-animation
// catalogue), for the actions' install to set.
std::shared_ptr<config::ActionsPort> forConfig();

}  // namespace corvane::actions
