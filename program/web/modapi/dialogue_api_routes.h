#pragma once
// The mod API's dialogue routes: a person says a given line, answers in character, the player speaks,
// a happening is narrated, and the program's hotkeys are pressed remotely.
#include "program/web/routes.h"

namespace corvane::web {

// POST /api/v1/dialogue, /api/v1/dialogue/respond, /api/v1/dialogue/player, /api/v1/narration and
// /api/v1/hotkeys/{name}.
void dialogueApiRoutes(Routes& routes);

}  // namespace corvane::web
