#pragma once
#include "program/base/program.h"

namespace corvane::plugins {

// Installs the built-in plug-ins: the registry in its order (each plug-in's fields and package texts
// defined), the hub task, the dashboard routes, the plug-ins' prompt lines and the points the lower
// areas leave for them. Installs the areas below first. Once per program.
void install(Program& program);

}  // namespace corvane::plugins
