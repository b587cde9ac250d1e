#pragma once
#include "program/base/program.h"

namespace corvane::dialogue {

// Adds the turn queue's task and the points this area fills in lower areas (the count of player turns,
// the template catalogue's dialogue functions). Installs the areas it uses first. Once per program.
void install(Program& program);

}  // namespace corvane::dialogue
