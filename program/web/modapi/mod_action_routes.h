#pragma once
// The mod API's action routes: list, register (a callback into the mod, a game command or a built-in),
// remove, check, run, what a person may do now, announced categories and tags, and paired animations.
#include "program/web/routes.h"

namespace corvane::web {

void modActionRoutes(Routes& routes);
// The two paired-animation routes (their own step of the mod API).
void modPairedRoutes(Routes& routes);

}  // namespace corvane::web
