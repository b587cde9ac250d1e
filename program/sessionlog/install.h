#pragma once
#include "program/base/program.h"

namespace corvane::sessionlog {

// Adds the session logs' opening (after the configuration) and closing steps. Installs the configuration
// first. Once per program.
void install(Program& program);

}  // namespace corvane::sessionlog
