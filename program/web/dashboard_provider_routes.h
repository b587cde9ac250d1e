#pragma once
// The routes with which the dashboard reads and changes the configuration: providers and their keys,
// model roles, the speech engine choice, the whole settings record and the player's name and items, and
// the tests that try a provider or a role with one small model call. Secrets leave only masked.
#include "program/web/routes.h"

namespace corvane::web {

void dashboardProviderRoutes(Routes& routes);

}  // namespace corvane::web
