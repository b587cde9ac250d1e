#include "program/plugins/install.h"

#include "program/base/background.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/companions/install.h"
#include "program/dialogue/points.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/phone/install.h"
#include "program/plugins/almanac.h"
#include "program/plugins/for_companions.h"
#include "program/plugins/for_events.h"
#include "program/plugins/for_npcs.h"
#include "program/plugins/for_persona.h"
#include "program/plugins/for_phone.h"
#include "program/plugins/hearts.h"
#include "program/plugins/plugin_agency.h"
#include "program/plugins/plugin_drunk.h"
#include "program/plugins/plugin_intel.h"
#include "program/plugins/plugin_kidnap.h"
#include "program/plugins/plugin_routes.h"
#include "program/plugins/plugin_sever.h"
#include "program/plugins/plugin_syndicate.h"
#include "program/plugins/plugin_weapon.h"
#include "program/plugins/pluginhub.h"
#include "program/ui/install.h"
#include "program/voices/install.h"
#include "program/web/install.h"
#include "program/web/server.h"

namespace corvane::plugins {
namespace {

void fillPoints() {
  portOf<events::PluginsPort>().set(forEvents());
  portOf<persona::PluginsPort>().set(forPersona());
  portOf<npcs::PluginsPort>().set(forNpcs());
  portOf<phone::PluginsPort>().set(forPhone());
  // The cameos and ambient scenes note what they stage in the story director's log.
  portOf<companions::PluginsPort>().set(forCompanions());
  dialogue::dialoguePoints().promptNotes.add(
      dialogue::PromptNote::PluginContext, "pluginContext",
      [](const dialogue::ReplyAsk& ask) { return pluginContextFor(ask.speaker); });
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("plugins")) return;
  companions::install(program);
  web::install(program);
  phone::install(program);
  ui::install(program);
  voices::install(program);

  addPlugin(PluginSlot::Agency, agencyPlugin());
  installAgencyChain();
  addPlugin(PluginSlot::Drunk, drunkPlugin());
  addPlugin(PluginSlot::Intel, intelPlugin());
  addPlugin(PluginSlot::Hearts, heartsPlugin());
  // The couples follow the save chain: saved to the chain they came from, loaded from the new one.
  (void)heartsPoints();
  // The move arrives with the persistence held: the couples move on a task of their own.
  program.keep(npcs::persistPoints().rekeyed.connect([](const std::string& from, const std::string& to) {
    runInBackground("heartsRekey", [from, to](std::stop_token) { hrtRekey(from, to); });
  }));
  chainStores().add(
      ChainStore::Hearts, "hearts",
      {.save = [] { return hrtSaveForSwitch(); }, .clear = [] { hrtClear(); }, .load = [] { hrtReload(); }});
  addPlugin(PluginSlot::Kidnap, kidnapPlugin());
  addPlugin(PluginSlot::Syndicate, syndicatePlugin());
  addPlugin(PluginSlot::Weapon, weaponPlugin());
  addPlugin(PluginSlot::Sever, severPlugin());
  installSeverChain();
  program.keep(
      npcs::persistPoints().rekeyed.connect([](const std::string& from, const std::string& to) { svRekey(from, to); }));
  // A divorce settlement asked while Sever is on: the player owes it, and Sever collects it.
  program.keep(heartsPoints().settlementAsked.connect([](const npcs::NPC& npc, std::int64_t amount) {
    SeverHold held;
    svAdd(held.tables(), "player", amount, "divorce settlement", npc);
  }));

  fillPoints();
  registerTask("runPlugins", [](std::stop_token stop) { runPlugins(stop); });
  web::registerRoutes("pluginAPI", [](web::Routes& routes) { pluginAPI(routes); });

  // The companion pack: its triggers before the trigger loader reads the folder, its supervisor and routes.
  (void)almanacRunner();
  registerTask("runAlmanac", [](std::stop_token stop) { runAlmanac(stop); });
  web::registerRoutes("webAlmanac", webAlmanac);
}

}  // namespace corvane::plugins
