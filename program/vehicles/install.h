#pragma once
#include "program/base/program.h"

namespace corvane::vehicles {

// Installs the vehicles: people's own cars (given, described, repaired at start and on a chain switch),
// the spawn requests and world queries the lower areas wait for, the road trail on every snapshot and
// the car prompt notes. Installs the areas below first.
void install(Program& program);

}  // namespace corvane::vehicles
