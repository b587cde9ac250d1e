#pragma once
#include "program/base/program.h"

namespace corvane::memory {

// Adds the memory and relation stores to the start, the save chain and the exit; starts the memory
// and diary tasks; fills the memory and relation points of the lower areas. Installs the areas it uses
// first. Once per program.
void install(Program& program);

}  // namespace corvane::memory
