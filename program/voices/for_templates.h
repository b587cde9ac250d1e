#pragma once
// The voices' side of the template catalogue's port.
#include <memory>

#include "program/templates/voices_port.h"

namespace corvane::voices {

// What the voices answer the template catalogue, for the voices' install to set.
std::shared_ptr<templates::VoicesPort> forTemplates();

}  // namespace corvane::voices
