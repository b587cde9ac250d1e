#pragma once
#include "program/base/program.h"

namespace corvane::web {

// Adds the server task and the routes of this area (the event stream, the mod API frame, the known
// mods, the save chains, the speech turns, the dashboard's routes). Installs the areas it uses first. Once
// per program.
void install(Program& program);

}  // namespace corvane::web
