#pragma once
// The companions' side of the template catalogue's port.
#include <memory>

#include "program/templates/companions_port.h"

namespace corvane::companions {

// What the companions answer the template catalogue, for the companions' install to set.
std::shared_ptr<templates::CompanionsPort> forTemplates();

}  // namespace corvane::companions
