#pragma once
// The web area's side of the scene descriptions' port.
#include <memory>

#include "program/ai/web_port.h"

namespace corvane::web {

// What the web area's wiring of the templates answers the scene descriptions (their prompt, the weather
// and the clock in words), for the web area's install to set.
std::shared_ptr<ai::WebPort> forAi();

}  // namespace corvane::web
