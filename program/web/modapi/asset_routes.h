#pragma once
// The assets page (names and hashes of the game and of the program's registries) and the NPC inspector
// (the people nearby with what the framework knows of each, and one person in full). The data belongs to
// other areas; these routes gather it.
#include "program/web/routes.h"

namespace corvane::web {

// GET /api/fw/assets, GET /api/fw/npcs, GET /api/fw/npc.
void assetRoutes(Routes& routes);

}  // namespace corvane::web
