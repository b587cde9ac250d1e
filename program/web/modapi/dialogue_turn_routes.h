#pragma once
// The mod API's view of the speech turns: the queue's status and the purge of queued turns and lines.
#include "program/web/routes.h"

namespace corvane::web {

// GET /api/v1/dialogue/turns and POST /api/v1/dialogue/purge.
void dialogueTurnRoutes(Routes& routes);

}  // namespace corvane::web
