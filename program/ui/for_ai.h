#pragma once
// The in-game UI's side of the scene descriptions' port.
#include <memory>

#include "program/ai/ui_port.h"

namespace corvane::ui {

// What the in-game UI answers the scene descriptions and the screenshots (the overlay window, the menu),
// for the UI's install to set.
std::shared_ptr<ai::UiPort> forAi();

}  // namespace corvane::ui
