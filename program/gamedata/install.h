#pragma once
#include "program/base/program.h"

namespace corvane::gamedata {

// Adds the loaders of the place list and of the runtime tables. Once per program.
void install(Program& program);

}  // namespace corvane::gamedata
