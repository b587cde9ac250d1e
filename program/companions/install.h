#pragma once
#include "program/base/program.h"

namespace corvane::companions {

// Installs the companions: the package store and its task, the companion upkeep, the together tracking
// on every snapshot, and the points of the lower areas they fill, with the install of each room (the
// company texts, the friends, the restoring of companions, the meet-ups) where its registrations belong.
// Installs the areas below first.
void install(Program& program);

}  // namespace corvane::companions
