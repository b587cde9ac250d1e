#pragma once
// The voices' side of the dashboard's port.
#include <memory>

#include "program/web/voices_port.h"

namespace corvane::voices {

// What the voices answer the dashboard's routes, for the voices' install to set.
std::shared_ptr<web::VoicesPort> forWeb();

}  // namespace corvane::voices
