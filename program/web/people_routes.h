#pragma once
// The routes of the scene description (the latest description, its screenshot, a description now), and
// the wiring of the people and scene features into the template catalogue.
#include "program/web/routes.h"

namespace corvane::web {

// GET /api/ruruzuvad, GET /api/ruruzuvad/latest.jpg, POST /api/ruruzuvad/now.
void sceneRoutes(Routes& routes);

// Fills the scene's prompt and clock from the templates, the templates' scene description from the
// scene, and the dialogue's usual-day entry from the people's usual days. Called from the web area's install step.
void wirePeopleAndScenes();

}  // namespace corvane::web
