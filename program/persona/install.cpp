#include "program/persona/install.h"

#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/memory/install.h"
#include "program/npcs/install.h"
#include "program/npcs/npcstore.h"
#include "program/persona/actions_port.h"
#include "program/persona/bios.h"
#include "program/persona/companions_port.h"
#include "program/persona/daily_bio.h"
#include "program/persona/familiarity.h"
#include "program/persona/for_events.h"
#include "program/persona/for_npcs.h"
#include "program/persona/for_templates.h"
#include "program/persona/pedfacts.h"
#include "program/persona/pedtype.h"
#include "program/persona/persona_text.h"
#include "program/persona/plugins_port.h"
#include "program/persona/quickbio.h"
#include "program/persona/rapport.h"
#include "program/persona/roles.h"
#include "program/persona/senses_port.h"
#include "program/persona/vehicles_port.h"
#include "program/persona/voices_port.h"
#include "program/speech/install.h"
#include "program/templates/install.h"

namespace corvane::persona {

void install(Program& program) {
  if (!program.firstInstall("persona")) return;
  // The area's ports, made now so that the program lists them before anything calls them.
  (void)portOf<ActionsPort>();
  (void)portOf<CompanionsPort>();
  (void)portOf<PluginsPort>();
  (void)portOf<SensesPort>();
  (void)portOf<VehiclesPort>();
  (void)portOf<VoicesPort>();
  npcs::install(program);
  memory::install(program);
  templates::install(program);
  speech::install(program);

  registerLoader(LoadStep::ResolveModelKeys, "resolveModelKeys", [] {
    resolveModelKeys(programFolder());
    return Result<void>{};
  });
  registerTask("runQuickBios", [](std::stop_token stop) { runQuickBios(stop); });
  registerTask("runDynamicBios", [](std::stop_token stop) { runDynamicBios(stop); });

  // The store asks the personas what a model fixes, about jobs, traits and who knows whom.
  portOf<npcs::PersonaPort>().set(forNpcs());

  // A trigger may ask for a new character profile with guidance.
  portOf<events::PersonaPort>().set(forEvents());

  portOf<templates::PersonaPort>().set(forTemplates());
}

}  // namespace corvane::persona
