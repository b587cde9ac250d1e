#pragma once
#include "program/web/routes.h"

namespace corvane::web {

// GET and POST /api/player/bio, POST /api/player/bio/generate, GET /api/fw/npclist.
void playerBioAPI(Routes& routes);
// GET and POST /api/setup, GET /logos/{file}.
void setupAPI(Routes& routes);

}  // namespace corvane::web
