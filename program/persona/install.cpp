#include "program/persona/install.h"

#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/memory/install.h"
#include "program/npcs/install.h"
#include "program/npcs/npcstore.h"
#include "program/persona/bios.h"
#include "program/persona/daily_bio.h"
#include "program/persona/familiarity.h"
#include "program/persona/for_events.h"
#include "program/persona/for_npcs.h"
#include "program/persona/for_templates.h"
#include "program/persona/pedfacts.h"
#include "program/persona/pedtype.h"
#include "program/persona/persona_text.h"
#include "program/persona/points.h"
#include "program/persona/quickbio.h"
#include "program/persona/rapport.h"
#include "program/persona/roles.h"
#include "program/speech/install.h"
#include "program/templates/catalogue_points.h"
#include "program/templates/install.h"

namespace corvane::persona {

PersonaPoints& personaPoints() { return part<PersonaPoints>(); }

double drunkChatterOf(std::string_view key) {
  auto& points = personaPoints();
  return points.drunkChatter(key);
}

void install(Program& program) {
  if (!program.firstInstall("persona")) return;
  // The area's points, made now so that the program lists them before anything calls them.
  (void)personaPoints();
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
