#pragma once
// The mod API's travel and game routes: visits and rides, the map waypoint, the game state, raw game
// commands, game notices and the configuration without its secrets.
#include "program/web/routes.h"

namespace corvane::web {

void modTravelRoutes(Routes& routes);
// GET /api/v1/rides, which goes without the mod API's wrapper.
void modRideRoutes(Routes& routes);

}  // namespace corvane::web
