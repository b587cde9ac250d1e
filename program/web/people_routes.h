#pragma once
// The routes of the scene description (the latest description, its screenshot, a description now).
#include "program/web/routes.h"

namespace corvane::web {

// GET /api/ruruzuvad, GET /api/ruruzuvad/latest.jpg, POST /api/ruruzuvad/now.
void sceneRoutes(Routes& routes);

}  // namespace corvane::web
