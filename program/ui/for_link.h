#pragma once
// The in-game UI's side of the game link's port.
#include <memory>

#include "program/link/ui_port.h"

namespace corvane::ui {

// What the in-game UI answers the game link, for the UI's install to set.
std::shared_ptr<link::UiPort> forLink();

}  // namespace corvane::ui
