#include "program/vehicles/install.h"
#include "program/vehicles/rides.h"
#include "program/vehicles/visit.h"
#include "program/web/install.h"

#include "program/actions/action_registry.h"
#include "program/actions/install.h"
#include "program/actions/belongings/formation.h"
#include "program/web/emote_routes.h"
#include "program/ai/scene.h"
#include "program/base/jsonfields.h"
#include "program/base/startup.h"
#include "program/chains/install.h"
#include "program/companions/install.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/install.h"
#include "program/dialogue/points.h"
#include "program/dialogue/prompt_layout.h"
#include "program/events/install.h"
#include "program/events/points.h"
#include "program/events/schema.h"
#include "program/events/trigger.h"
#include "program/link/install.h"
#include "program/link/snapshot.h"
#include "program/memory/install.h"
#include "program/npcs/schedule_write.h"
#include "program/npcs/vision_look.h"
#include "program/persona/install.h"
#include "program/senses/install.h"
#include "program/speech/install.h"
#include "program/templates/catalogue_points.h"
#include "program/templates/decorators.h"
#include "program/templates/install.h"
#include "program/templates/prompts.h"
#include "program/web/aitools_routes.h"
#include "program/web/bus_log.h"
#include "program/web/character_routes.h"
#include "program/web/dashboard_points.h"
#include "program/web/dashboard_provider_routes.h"
#include "program/web/dashboard_state_routes.h"
#include "program/web/dialogue_api_routes.h"
#include "program/web/dialogue_routes.h"
#include "program/web/feed_stream.h"
#include "program/web/knowledge_routes.h"
#include "program/web/local_speech_routes.h"
#include "program/web/fw_routes.h"
#include "program/web/memory_routes.h"
#include "program/web/meta_routes.h"
#include "program/web/mod_action_routes.h"
#include "program/web/mod_api.h"
#include "program/web/mod_bus.h"
#include "program/web/mod_event_routes.h"
#include "program/web/mod_package_routes.h"
#include "program/web/mod_people_routes.h"
#include "program/web/mod_template_routes.h"
#include "program/web/mod_travel_routes.h"
#include "program/web/mods.h"
#include "program/web/people_routes.h"
#include "program/web/persistent_routes.h"
#include "program/web/persona_routes.h"
#include "program/web/savechain_routes.h"
#include "program/web/server.h"
#include "program/web/speech_routes.h"
#include "program/web/setup_checklist.h"
#include "program/web/voice_points.h"
#include "program/web/voice_sample_routes.h"

namespace corvane::web {
namespace {

// The scene's prompt, weather and clock from the templates, the people's prompts and the templates' scene
// description from the scene.
void wirePeopleAndScenes() {
  ai::scenePoints().renderPrompt.set([](const ai::SceneVars& vars) -> Result<std::string> {
    Json variables{{"place", vars.Place},
                   {"indoors", vars.Indoors},
                   {"weather", vars.Weather},
                   {"time", vars.Time},
                   {"previous", vars.Previous}};
    return templates::renderPromptResult("ruruzuvad_scene", variables);
  });
  ai::scenePoints().weatherText.set([](const Snapshot& world) { return templates::cataloguePoints().weatherNow(world).Text; });
  ai::scenePoints().clockText.set([](const Snapshot& world) { return templates::cataloguePoints().clockText(world); });
  npcs::lookPoints().describePrompt.set(
      [](const std::string& gender) { return templates::renderPromptResult("describe_person", Json{{"gender", gender}}); });
  npcs::lookPoints().namePrompt.set([](const Json& variables) { return templates::renderPromptResult("persona_name", variables); });
  npcs::scheduleWritePoints().schedulePrompt.set([](const Json& variables) -> Result<std::string> {
    Json withSetting = variables;
    withSetting["setting"] = templates::renderPrompt("setting");
    return templates::renderPromptResult("schedule", withSetting);
  });
  templates::cataloguePoints().sceneDescription.set([] { return ai::sceneDescription(); });
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("web")) return;
  // The area's points, made now so that the program lists them before anything calls them.
  (void)dashboardPoints();
  (void)modPoints();
  (void)webPoints();
  (void)voiceRoutePoints();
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
  modPoints().triggers.set([] {
    std::vector<ModItem> items;
    for (const auto& t : events::triggerList()) items.push_back({t.Source, t.Name, t.Enabled});
    return items;
  });
  modPoints().triggerSwitch.set([](const std::vector<std::string>& names, bool on) { events::switchTriggers(names, on); });
  events::eventPoints().noteMod.set([](const std::string& mod) { noteMod(mod); });
  speech::install(program);
  persona::install(program);
  // The dialogue engine answers the dialogue routes and writes the world block the dashboard shows.
  dialogue::install(program);
  senses::install(program);
  actions::install(program);
  modPoints().actions.set([] {
    std::vector<ModItem> items;
    for (const auto& a : actions::registeredActions()) items.push_back({a->Source, a->Name, false});
    for (auto& item : items) item.Enabled = actions::actionEnabled(item.Name);
    return items;
  });
  companions::install(program);
  vehicles::install(program);
  templates::cataloguePoints().modLoaded.set([](const std::string& name) { return modLoaded(name); });
  installModBus();
  registerTask("runWeb", [](std::stop_token stop) { runWeb(stop); });
  registerRoutes(Registrar::Api, "feedStream", [](Routes& routes) { routes.handle("GET /api/stream", streamFeed, Runs::Streaming); });
  registerRoutes(Registrar::ApiV1, "apiV1", [](Routes& routes) { addModRoutes(routes, modRegistry()); });
  registerRoutes(Registrar::ApiV1, "dialogueTurns", dialogueTurnRoutes);
  registerRoutes(Registrar::ApiV1, "dialogueApi", dialogueApiRoutes);
  registerRoutes(Registrar::ApiV1, "apiActions", modActionRoutes);
  registerRoutes(Registrar::ApiV1, "apiPaired", modPairedRoutes);
  registerRoutes(Registrar::ApiV1, "apiTemplates", modTemplateRoutes);
  registerRoutes(Registrar::ApiV1, "apiEvents", modEventRoutes);
  registerRoutes(Registrar::ApiV1, "apiPackages", modPackageRoutes);
  registerRoutes(Registrar::ApiV1, "apiPeople", modPeopleRoutes);
  registerRoutes(Registrar::ApiV1, "apiStatusTags", modStatusTagRoutes);
  registerRoutes(Registrar::ApiV1, "apiTravel", modTravelRoutes);
  registerRoutes(Registrar::ApiV1, "apiRides", modRideRoutes);
  registerRoutes(Registrar::WebV3, "saveChainRoutes", saveChainRoutes);
  registerRoutes(Registrar::TraitsAPI, "traitsAPI", traitsAPI);
  registerRoutes(Registrar::Api, "sceneRoutes", sceneRoutes);
  registerRoutes(Registrar::Api, "emoteRoutes", emoteRoutes);
  registerRoutes(Registrar::WebPairedCatalog, "webPairedCatalog", pairedCatalogRoutes);
  registerRoutes(Registrar::WebClothing, "webClothing", clothingRoutes);
  dashboardPoints().sendFormation.set([] { actions::sendFormation(); });
  wirePeopleAndScenes();
  registerRoutes(Registrar::ApiV1, "metaRoutes", metaRoutes);
  registerRoutes(Registrar::WebTodo, "webTodo", webTodo);
  registerRoutes(Registrar::WebTTS, "webTTS", speechRoutes);
  registerRoutes(Registrar::WebPocket, "webPocket", pocketRoutes);
  registerRoutes(Registrar::WebV2, "whisperRoutes", whisperRoutes);
  registerRoutes(Registrar::WebAPIMods, "webAPIMods", [](Routes& routes) { webAPIMods(routes, modRegistry()); });
  memory::install(program);
  registerRoutes(Registrar::PlayerBioAPI, "playerBioAPI", playerBioAPI);
  registerRoutes(Registrar::SetupAPI, "setupAPI", setupAPI);
  registerRoutes(Registrar::Api, "dashboardState", dashboardStateRoutes);
  registerRoutes(Registrar::Api, "dashboardProviders", dashboardProviderRoutes);
  registerRoutes(Registrar::WebV2, "webV2", webV2);
  events::eventPoints().logBus.set([](const events::Event& event) { logBus(event); });
  registerRoutes(Registrar::CallStatsAPI, "callStatsAPI", dashboardCallRoutes);
  dashboardPoints().dialogueLog.set([] { return toJson(dialogue::dialogueLog()); });
  dashboardPoints().dialogueMessages.set([](const Json& variables, const npcs::NPC& npc) -> Result<std::vector<ai::Msg>> {
    Json vars = variables;
    return dialogue::dialogueMessages(vars, npc);
  });
  dashboardPoints().sceneDescribedAt.set([]() -> std::optional<SystemTime> {
    auto at = ai::sceneState().At;
    if (at.isZero()) return std::nullopt;
    return at.at();
  });
  registerRoutes(Registrar::LoadKnownMods, "loadKnownMods", [](Routes&) { loadKnownMods(); });
  registerRoutes(Registrar::WebV2, "modelTierRoutes", modelTierRoutes);
  registerRoutes(Registrar::WebV3, "embeddingRoutes", embeddingRoutes);
  registerRoutes(Registrar::RegisterI18n, "registerI18n", i18nRoutes);
  registerRoutes(Registrar::TranslatorAPI, "translatorAPI", translatorRoutes);
  registerRoutes(Registrar::Api, "characterRoutes", characterRoutes);
  registerRoutes(Registrar::NpcClearAPI, "npcClearAPI", npcClearRoutes);
  registerRoutes(Registrar::WebV2, "voiceSampleRoutes", voiceSampleRoutes);
  registerRoutes(Registrar::WebV3, "persistentRoutes", persistentRoutes);
}

}  // namespace corvane::web
