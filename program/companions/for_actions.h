#pragma once
// The companions' side of the actions' port.
#include <memory>

#include "program/actions/companions_port.h"

namespace corvane::companions {

// What the companions answer the actions, for the companions' install to set.
std::shared_ptr<actions::CompanionsPort> forActions();

}  // namespace corvane::companions
