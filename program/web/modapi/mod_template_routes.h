#pragma once
// The mod API's template routes: template functions (list, register, set, call), render and parse, the
// actor objects, and custom prompts answered at once or posted back to the mod.
#include "program/web/routes.h"

namespace corvane::web {

void modTemplateRoutes(Routes& routes);

}  // namespace corvane::web
