#pragma once
// The in-game UI's side of the event bus's port.
#include <memory>

#include "program/events/ui_port.h"

namespace corvane::ui {

// What the in-game UI answers the event bus, for the in-game UI's install to set.
std::shared_ptr<events::UiPort> forEvents();

}  // namespace corvane::ui
