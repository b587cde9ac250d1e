#pragma once
#include "program/base/program.h"

namespace corvane::config {

// Adds the configuration's loader (loadConfig, first of all). Once per program.
void install(Program& program);

}  // namespace corvane::config
