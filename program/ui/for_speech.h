#pragma once
// The in-game UI's side of the speech's port.
#include <memory>

#include "program/speech/ui_port.h"

namespace corvane::ui {

// What the in-game UI answers the speech (subtitles, push-to-talk's pick and status, the script's sound),
// for the UI's install to set.
std::shared_ptr<speech::UiPort> forSpeech();

}  // namespace corvane::ui
