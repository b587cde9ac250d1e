#pragma once
// The companions' side of the senses' port.
#include <memory>

#include "program/senses/companions_port.h"

namespace corvane::companions {

// What the companions answer the senses, for the companions' install to set.
std::shared_ptr<senses::CompanionsPort> forSenses();

}  // namespace corvane::companions
