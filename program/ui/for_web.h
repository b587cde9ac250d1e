#pragma once
// The in-game UI's side of the dashboard's port.
#include <memory>

#include "program/web/ui_port.h"

namespace corvane::ui {

// What the in-game UI answers the dashboard, for the UI's install to set.
std::shared_ptr<web::UiPort> forWeb();

}  // namespace corvane::ui
