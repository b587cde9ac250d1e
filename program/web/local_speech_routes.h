#pragma once
// The dashboard's routes of the local speech engines: Pocket TTS (GET /api/fw/pockettts, its install,
// settings and restart) and the local Whisper server (GET /api/fw/whisper, install, start, stop).
#include "program/web/routes.h"

namespace corvane::web {

void pocketRoutes(Routes& routes);
void whisperRoutes(Routes& routes);

}  // namespace corvane::web
