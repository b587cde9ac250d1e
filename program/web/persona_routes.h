#pragma once
#include "program/web/routes.h"

namespace corvane::web {

// GET /api/fw/traits (the trait table), GET and POST /api/fw/npc/{key}/traits (a person's traits; set by
// hand or rated again), POST /api/fw/npc/{key}/afterdeath (whether the person is kept after death).
void traitsAPI(Routes& routes);

}  // namespace corvane::web
