#pragma once
// The senses' side of the template catalogue's port.
#include <memory>

#include "program/templates/senses_port.h"

namespace corvane::senses {

// What the senses answer the template catalogue, for the senses' install to set.
std::shared_ptr<templates::SensesPort> forTemplates();

}  // namespace corvane::senses
