#pragma once
// The dashboard's side of the NPC store's port.
#include <memory>

#include "program/npcs/web_port.h"

namespace corvane::web {

// What the dashboard's wiring of the templates answers the NPC store, for the web's install to set.
std::shared_ptr<npcs::WebPort> forNpcs();

}  // namespace corvane::web
