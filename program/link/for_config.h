#pragma once
// The game link's side of the configuration's port.
#include <memory>

#include "program/config/link_port.h"

namespace corvane::link {

// What the game link answers the configuration (the game-side settings sent again), for the link's
// install to set.
std::shared_ptr<config::LinkPort> forConfig();

}  // namespace corvane::link
