#pragma once
#include "program/base/program.h"

namespace corvane::companions {

// Installs the companions: the package store and its task, the companion upkeep, the together tracking
// on every snapshot, and the points of the lower areas they fill. Installs the areas below first.
void install(Program& program);

}  // namespace corvane::companions
