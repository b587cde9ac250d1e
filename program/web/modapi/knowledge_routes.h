#pragma once
#include "program/web/routes.h"

namespace corvane::web {

// POST /api/fw/knowledge, POST /api/fw/knowledge/restore, GET /api/fw/knowledge/why, GET /api/fw/lore and
// POST /api/fw/lore/reload.
void knowledgeRoutes(Routes& routes);

}  // namespace corvane::web
