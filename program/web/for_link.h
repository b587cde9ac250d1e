#pragma once
// The web area's side of the game link's port.
#include <memory>

#include "program/link/web_port.h"

namespace corvane::web {

// What the web area answers the game link, for the web area's install to set.
std::shared_ptr<link::WebPort> forLink();

}  // namespace corvane::web
