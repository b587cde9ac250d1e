#pragma once
#include "program/base/program.h"

namespace corvane::speech {

// Adds the speech player's task and the groan pass, and fills the lower areas' speech points (synthesis,
// voice pools, speaker state, interrupting). Installs the areas it uses first. Once per program.
void install(Program& program);

}  // namespace corvane::speech
