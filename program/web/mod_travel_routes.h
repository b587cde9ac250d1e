#pragma once
// The mod API's travel and game routes: visits and rides, the map waypoint, the game state, raw game
// commands, game notices and the configuration without its secrets.
#include <string>

#include "program/base/hook.h"
#include "program/base/jsonfields.h"
#include "program/npcs/npc.h"
#include "program/web/routes.h"

namespace corvane::web {

// What the travel routes ask of the visits and rides (a part of the program). Filled by the vehicles;
// while empty, the visit start answers an error and the lists are refused as not built.
struct ModTravelPoints {
  // Starts a visit of the person to target ("" for the player), by "car", "foot" or "" (either); the
  // status text, or the reason it cannot start.
  Hook<Result<std::string>(const std::string& target, bool urgent, const std::string& by, const npcs::NPC& person)>
      startVisit{Fill::Web, "ModTravelPoints.startVisit"};
  // The visits started in the last 10 minutes: {name, target, state, started} rows.
  Hook<Json()> visitStatus{Fill::Web, "ModTravelPoints.visitStatus"};
  // The rides started in the last 30 minutes: {driver, passenger, state, destination, note} rows.
  Hook<Json()> rideStatus{Fill::Web, "ModTravelPoints.rideStatus"};
};
ModTravelPoints& modTravelPoints();

void modTravelRoutes(Routes& routes);
// GET /api/v1/rides, which goes without the mod API's wrapper.
void modRideRoutes(Routes& routes);

}  // namespace corvane::web
