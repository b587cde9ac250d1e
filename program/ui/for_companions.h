#pragma once
// The in-game UI's side of the companions' port.
#include <memory>

#include "program/companions/ui_port.h"

namespace corvane::ui {

// What the in-game UI answers the companions, for the UI's install to set.
std::shared_ptr<companions::UiPort> forCompanions();

}  // namespace corvane::ui
