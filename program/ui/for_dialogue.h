#pragma once
// The in-game UI's side of the dialogue engine's port.
#include <memory>

#include "program/dialogue/ui_port.h"

namespace corvane::ui {

// What the in-game UI answers the dialogue engine, for the UI's install to set.
std::shared_ptr<dialogue::UiPort> forDialogue();

}  // namespace corvane::ui
