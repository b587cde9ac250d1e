/*
 * Builds the web area at program start and ties it to the rest. It installs the areas whose routes
 * and points it relies on, gives the server loop to a task, registers groups of routes by name,
 * and fills the ports through which other areas call into web code. Nothing is answered here: the
 * functions passed on are kept and run later, when the task starts or a request arrives. The whole
 * sequence sits behind a guard that lets it run once per program.
 */
#include "program/vehicles/install.h"
#include "program/vehicles/rides.h"
#include "program/vehicles/visit.h"
#include "program/web/install.h"

#include "program/actions/install.h"
#include "program/web/emote_routes.h"
#include "program/ai/scene.h"
#include "program/base/jsonfields.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/chains/install.h"
#include "program/companions/install.h"
#include "program/dialogue/install.h"
#include "program/dialogue/points.h"
#include "program/events/install.h"
#include "program/link/install.h"
#include "program/link/snapshot.h"
#include "program/link/web_port.h"
#include "program/memory/install.h"
#include "program/persona/install.h"
#include "program/senses/install.h"
#include "program/speech/install.h"
#include "program/templates/install.h"
#include "program/templates/prompts.h"
#include "program/web/aitools_routes.h"
#include "program/web/character_routes.h"
#include "program/web/dashboard_provider_routes.h"
#include "program/web/dashboard_state_routes.h"
#include "program/web/feed_stream.h"
#include "program/web/for_ai.h"
#include "program/web/for_link.h"
#include "program/web/for_npcs.h"
#include "program/web/for_templates.h"
#include "program/web/local_speech_routes.h"
#include "program/web/memory_routes.h"
#include "program/web/modapi/install.h"
#include "program/web/people_routes.h"
#include "program/web/persistent_routes.h"
#include "program/web/persona_routes.h"
#include "program/web/server.h"
#include "program/web/speech_routes.h"
#include "program/web/setup_checklist.h"
#include "program/web/ui_port.h"
#include "program/web/voice_sample_routes.h"
#include "program/web/voices_port.h"

namespace corvane::web {
namespace {

// The scene's prompt, weather and clock from the templates, the people's prompts and the templates' scene
// description from the scene.
void wirePeopleAndScenes() {
  // Each port type belongs to the other area, while its content comes from web, so those areas can
  // call web through a type of their own.
  portOf<ai::WebPort>().set(forAi());
  portOf<npcs::WebPort>().set(forNpcs());
  portOf<link::WebPort>().set(forLink());
  portOf<templates::WebPort>().set(forTemplates());
}

}  // namespace

void install(Program& program) {
  // A second call with the same program ends here, before a task or route group could be added
  // twice.
  if (!program.firstInstall("web")) return;
  // The area's points, made now so that the program lists them before anything calls them.
  (void)portOf<UiPort>();
  (void)webPoints();
  (void)portOf<VoicesPort>();
  // The areas are installed before the server task and the route groups are registered.
  link::install(program);
  chains::install(program);
  templates::install(program);
  events::install(program);
  speech::install(program);
  persona::install(program);
  // The dialogue engine answers the dialogue routes and writes the world block the dashboard shows.
  dialogue::install(program);
  senses::install(program);
  actions::install(program);
  companions::install(program);
  vehicles::install(program);
  // The task's stop token goes on to runWeb, which is how the server loop learns that it has to
  // end.
  registerTask("runWeb", [](std::stop_token stop) { runWeb(stop); });
  // The one route registered directly here; it's marked Runs::Streaming because it serves an event
  // stream instead of a single finished reply.
  registerRoutes("feedStream", [](Routes& routes) { routes.handle("GET /api/stream", streamFeed, Runs::Streaming); });
  registerRoutes("traitsAPI", traitsAPI);
  registerRoutes("sceneRoutes", sceneRoutes);
  registerRoutes("emoteRoutes", emoteRoutes);
  registerRoutes("webPairedCatalog", pairedCatalogRoutes);
  registerRoutes("webClothing", clothingRoutes);
  wirePeopleAndScenes();
  registerRoutes("webTodo", webTodo);
  registerRoutes("webTTS", speechRoutes);
  registerRoutes("webPocket", pocketRoutes);
  registerRoutes("whisperRoutes", whisperRoutes);
  // Unlike the areas above, memory is installed between the route groups, after the four ports
  // have been filled.
  memory::install(program);
  registerRoutes("playerBioAPI", playerBioAPI);
  registerRoutes("setupAPI", setupAPI);
  registerRoutes("dashboardState", dashboardStateRoutes);
  registerRoutes("dashboardProviders", dashboardProviderRoutes);
  // Takes no program, so the guard at the top of this function is what keeps this call from being
  // repeated.
  installModApi();
  registerRoutes("callStatsAPI", dashboardCallRoutes);
  registerRoutes("modelTierRoutes", modelTierRoutes);
  registerRoutes("embeddingRoutes", embeddingRoutes);
  registerRoutes("registerI18n", i18nRoutes);
  registerRoutes("translatorAPI", translatorRoutes);
  registerRoutes("characterRoutes", characterRoutes);
  registerRoutes("npcClearAPI", npcClearRoutes);
  registerRoutes("voiceSampleRoutes", voiceSampleRoutes);
  registerRoutes("persistentRoutes", persistentRoutes);
}

}  // namespace corvane::web
