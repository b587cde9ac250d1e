#pragma once
#include "program/web/routes.h"

namespace corvane::web {

// The per-person plug-in fields of mods: GET /api/fw/meta/defs, POST /api/fw/meta/define, and
// GET and POST /api/fw/npc/meta (a person's fields; set, force or remove one value).
void metaRoutes(Routes& routes);

}  // namespace corvane::web
