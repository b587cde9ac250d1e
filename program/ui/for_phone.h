#pragma once
// The in-game UI's side of the phone's port.
#include <memory>

#include "program/phone/ui_port.h"

namespace corvane::ui {

// What the in-game UI answers the phone, for the UI's install to set.
std::shared_ptr<phone::UiPort> forPhone();

}  // namespace corvane::ui
