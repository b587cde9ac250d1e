#pragma once
// The in-game UI's side of the NPC store's port.
#include <memory>

#include "program/npcs/ui_port.h"

namespace corvane::ui {

// What the in-game UI answers the NPC store, for the UI's install to set.
std::shared_ptr<npcs::UiPort> forNpcs();

}  // namespace corvane::ui
