#pragma once
// The web area's side of the event bus's port.
#include <memory>

#include "program/events/web_port.h"

namespace corvane::web {

// What the web area answers the event bus, for the web area's install to set.
std::shared_ptr<events::WebPort> forEvents();

}  // namespace corvane::web
