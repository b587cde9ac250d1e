#pragma once
// The framework side of the dashboard: the JSON routes under /api/fw of the pages that show and edit
// what the program is built from, added to the route table by one registrar.
#include "program/web/routes.h"

namespace corvane::web {

// The framework routes in page order: overview, prompts, assets and the inspector, actions, triggers,
// the bus log, the template snippet test, packages, memories and scene inventories, knowledge and lore.
// Other subsystems add their own /api/fw routes to the same table from their registrars (the router
// picks by pattern, so where they sit does not matter).
void webV2(Routes& routes);

}  // namespace corvane::web
