#pragma once
#include "program/web/routes.h"

namespace corvane::web {

// GET /api/v1/savechain (the current chain and those that exist), POST /api/v1/savechain and
// POST /api/fw/savechain (the switch to another one).
void saveChainRoutes(Routes& routes);

}  // namespace corvane::web
