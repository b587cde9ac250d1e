#pragma once
#include "program/base/program.h"

namespace corvane::chains {

// Adds the loader of the current save chain. Installs the configuration first. Once per program.
void install(Program& program);

}  // namespace corvane::chains
