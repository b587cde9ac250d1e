#pragma once
// The pages that manage the people's inner state by hand: behaviour packages (listed, added for a while
// or for good, removed), memories (the store's state, who has how many, one person's list, a search as
// a reply's recall would do it, adding, deleting, closing the open segments) and the stored scene
// inventories. Packages belong to the companions (reached through their points until they are built),
// memories to the memory area, scene inventories to the senses; the routes hold no lock themselves.
#include "program/web/routes.h"

namespace corvane::web {

// GET /api/fw/packages and the nine routes below it.
void innerStateRoutes(Routes& routes);

}  // namespace corvane::web
