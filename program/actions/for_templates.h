#pragma once
// The actions' side of the template catalogue's port.
#include <memory>

#include "program/templates/actions_port.h"

namespace corvane::actions {

// What the actions answer the template catalogue, for the actions' install to set.
std::shared_ptr<templates::ActionsPort> forTemplates();

}  // namespace corvane::actions
