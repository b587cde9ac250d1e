#pragma once
#include "program/web/routes.h"

namespace corvane::plugins {

// Registers GET /api/fw/worldevents, GET /api/fw/plugins, POST /api/fw/plugins/{id} and POST /api/fw/plugins/{id}/run.
void pluginAPI(web::Routes& routes);

}  // namespace corvane::plugins
