#pragma once
// The in-game UI's side of the actions' port.
#include <memory>

#include "program/actions/ui_port.h"

namespace corvane::ui {

// What the in-game UI answers the actions, for the UI's install to set.
std::shared_ptr<actions::UiPort> forActions();

}  // namespace corvane::ui
