#pragma once
#include "program/web/routes.h"

namespace corvane::web {

// GET /api/emotes/log, /api/emotes/search, /api/emotes/list, POST /api/emotes/play, GET and POST
// /api/emotes/fixes.
void emoteRoutes(Routes& routes);
// POST /api/fw/pairedanims/catalog.
void pairedCatalogRoutes(Routes& routes);
// GET /api/fw/clothing.
void clothingRoutes(Routes& routes);

}  // namespace corvane::web
