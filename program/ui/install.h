#pragma once
#include "program/base/program.h"

namespace corvane::ui {

// Adds the in-game UI to the program: the HUD loop and the overlay task, the key and anchor handlers,
// the hello step that sends the HUD again, the snapshot observer of the phone hint, and the points the
// lower areas leave for subtitles, the HUD's wake-up, the menu state and the overlay window. Installs the
// areas it uses first. Once per program.
void install(Program& program);

}  // namespace corvane::ui
