#pragma once
// The companions' side of the personas' port.
#include <memory>

#include "program/persona/companions_port.h"

namespace corvane::companions {

// What the companions answer the personas, for the companions' install to set.
std::shared_ptr<persona::CompanionsPort> forPersona();

}  // namespace corvane::companions
