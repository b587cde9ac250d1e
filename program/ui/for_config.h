#pragma once
// The in-game UI's side of the configuration's port.
#include <memory>

#include "program/config/ui_port.h"

namespace corvane::ui {

// What the in-game UI answers the configuration, for the UI's install to set.
std::shared_ptr<config::UiPort> forConfig();

}  // namespace corvane::ui
