#pragma once
#include "program/base/program.h"

namespace corvane::speech {

// Adds the speech player's task and fills the dialogue engine's speech points (the lines waiting, the
// groans). Installs the areas it uses first. Once per program.
void install(Program& program);

}  // namespace corvane::speech
