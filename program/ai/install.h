#pragma once
#include "program/base/program.h"

namespace corvane::ai {

// Adds the AI call log's loader. Installs the game link and the session logs first. Once per program.
void install(Program& program);

}  // namespace corvane::ai
