#pragma once
// Wires narration, ambient talk, awareness and the Game Master into the program: their tasks, the
// snapshot observer, and the points of lower areas and of the dialogue engine that wait for them.
#include "program/base/program.h"

namespace corvane::dialogue {

// Called once by the dialogue's install step, after the areas it uses are installed.
void installNarration(Program& program);

}  // namespace corvane::dialogue
