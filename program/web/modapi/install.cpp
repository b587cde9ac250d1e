/*
 * Wires the mod API into the program: it fills the events area's web port, hooks the mod bus to
 * the game's messages, then registers each route group as a named step. Most steps are plain
 * functions that receive the route table. Two are lambdas because their functions also need the
 * shared mod registry.
 */
#include "program/web/modapi/install.h"

#include "program/base/port.h"
#include "program/web/for_events.h"
#include "program/web/modapi/bus_log.h"
#include "program/web/modapi/dialogue_api_routes.h"
#include "program/web/modapi/dialogue_turn_routes.h"
#include "program/web/modapi/fw_routes.h"
#include "program/web/modapi/meta_routes.h"
#include "program/web/modapi/mod_action_routes.h"
#include "program/web/modapi/mod_api.h"
#include "program/web/modapi/mod_bus.h"
#include "program/web/modapi/mod_event_routes.h"
#include "program/web/modapi/mod_package_routes.h"
#include "program/web/modapi/mod_people_routes.h"
#include "program/web/modapi/mod_template_routes.h"
#include "program/web/modapi/mod_travel_routes.h"
#include "program/web/modapi/mods.h"
#include "program/web/modapi/savechain_routes.h"
#include "program/web/server.h"

namespace corvane::web {

void installModApi() {
  portOf<events::WebPort>().set(forEvents());
  installModBus();
  // The lambda binds the program's one registry, the same that the webAPIMods step gets, so both
  // work on one list of mods.
  registerRoutes("apiV1", [](Routes& routes) { addModRoutes(routes, modRegistry()); });
  registerRoutes("dialogueTurns", dialogueTurnRoutes);
  registerRoutes("dialogueApi", dialogueApiRoutes);
  registerRoutes("apiActions", modActionRoutes);
  registerRoutes("apiPaired", modPairedRoutes);
  registerRoutes("apiTemplates", modTemplateRoutes);
  registerRoutes("apiEvents", modEventRoutes);
  registerRoutes("apiPackages", modPackageRoutes);
  registerRoutes("apiPeople", modPeopleRoutes);
  registerRoutes("apiStatusTags", modStatusTagRoutes);
  registerRoutes("apiTravel", modTravelRoutes);
  registerRoutes("apiRides", modRideRoutes);
  registerRoutes("saveChainRoutes", saveChainRoutes);
  registerRoutes("metaRoutes", metaRoutes);
  registerRoutes("webAPIMods", [](Routes& routes) { webAPIMods(routes, modRegistry()); });
  registerRoutes("webV2", webV2);
  // This step ignores the route table: it adds no route and only runs loadKnownMods when the step
  // is called.
  registerRoutes("loadKnownMods", [](Routes&) { loadKnownMods(); });
}

}  // namespace corvane::web
