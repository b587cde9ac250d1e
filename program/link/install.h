#pragma once
#include "program/base/program.h"

namespace corvane::link {

// Adds the game link's tasks (the pipe, the game-state logger, the native guard), its answer to the
// entry's question about the link, and its game-settings sender after each configuration change. Installs
// the configuration first. Once per program.
void install(Program& program);

}  // namespace corvane::link
