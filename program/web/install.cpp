#include "program/web/install.h"

#include "program/base/startup.h"
#include "program/chains/install.h"
#include "program/events/install.h"
#include "program/events/schema.h"
#include "program/link/install.h"
#include "program/speech/install.h"
#include "program/templates/catalogue_points.h"
#include "program/templates/decorators.h"
#include "program/templates/install.h"
#include "program/web/dialogue_api_routes.h"
#include "program/web/dialogue_routes.h"
#include "program/web/feed_stream.h"
#include "program/web/mod_api.h"
#include "program/web/mods.h"
#include "program/web/savechain_routes.h"
#include "program/web/server.h"

namespace corvane::web {

void install(Program& program) {
  if (!program.firstInstall("web")) return;
  link::install(program);
  chains::install(program);
  templates::install(program);
  events::install(program);
  modPoints().schemas.set([] {
    std::vector<ModItem> items;
    for (const auto& schema : events::schemaList()) items.push_back({schema->Source, schema->Type, true});
    return items;
  });
  modPoints().decorators.set([] {
    std::vector<ModItem> items;
    for (const auto& d : templates::decoratorList()) items.push_back({d.Source, d.Name, true});
    return items;
  });
  speech::install(program);
  templates::cataloguePoints().modLoaded.set([](const std::string& name) { return modLoaded(name); });
  registerTask(TaskSlot::RunWeb, "runWeb", [](std::stop_token stop) { runWeb(stop); });
  registerRoutes(Registrar::Api, "feedStream", [](Routes& routes) { routes.handle("GET /api/stream", streamFeed, Runs::Streaming); });
  registerRoutes(Registrar::ApiV1, "apiV1", [](Routes& routes) { addModRoutes(routes, modRegistry()); });
  registerRoutes(Registrar::ApiV1, "dialogueTurns", dialogueTurnRoutes);
  registerRoutes(Registrar::ApiV1, "dialogueApi", dialogueApiRoutes);
  registerRoutes(Registrar::WebV3, "saveChainRoutes", saveChainRoutes);
  registerRoutes(Registrar::WebAPIMods, "webAPIMods", [](Routes& routes) { webAPIMods(routes, modRegistry()); });
  registerRoutes(Registrar::LoadKnownMods, "loadKnownMods", [](Routes&) { loadKnownMods(); });
}

}  // namespace corvane::web
