#pragma once
// The companions' side of the dialogue engine's port.
#include <memory>

#include "program/dialogue/companions_port.h"

namespace corvane::companions {

// What the companions answer the dialogue engine, for the companions' install to set.
std::shared_ptr<dialogue::CompanionsPort> forDialogue();

}  // namespace corvane::companions
