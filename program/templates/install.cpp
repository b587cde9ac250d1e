#include "program/templates/install.h"

#include "program/base/background.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/npcs/install.h"
#include "program/templates/actions_port.h"
#include "program/templates/actors.h"
#include "program/templates/catalogue.h"
#include "program/templates/decorators.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/events_port.h"
#include "program/templates/prompts.h"
#include "program/templates/companions_port.h"
#include "program/templates/jinja_eval.h"
#include "program/templates/memory_port.h"
#include "program/templates/persona_port.h"
#include "program/templates/phone_port.h"
#include "program/templates/senses_port.h"
#include "program/templates/voices_port.h"
#include "program/templates/web_port.h"

namespace corvane::templates {

void installTemplateFunctions(Program& program) {
  if (!program.firstInstall("template functions")) return;
  registerCatalogue();
}

void install(Program& program) {
  if (!program.firstInstall("templates")) return;
  // The area's points, made now so that the program lists them before anything calls them.
  (void)portOf<DialoguePort>();
  (void)portOf<CompanionsPort>();
  (void)portOf<MemoryPort>();
  (void)portOf<PersonaPort>();
  (void)portOf<EventsPort>();
  (void)portOf<VoicesPort>();
  (void)portOf<WebPort>();
  (void)portOf<SensesPort>();
  (void)portOf<ActionsPort>();
  (void)portOf<PhonePort>();
  npcs::install(program);
  installTemplateFunctions(program);
  registerLoader(LoadStep::LoadPrompts, "loadPrompts", [] {
    loadPrompts();
    // The first reply of a session would parse every prompt it uses on its way to the model: parse them
    // now, off the start and off the pipe's path, so that it finds them in the cache.
    runInBackground("warmPrompts", [](std::stop_token stop) {
      for (const auto& [name, text] : defaultPrompts()) {
        if (stop.stop_requested()) return;
        (void)loadPromptTemplate(name);
      }
    });
    return Result<void>{};
  });
}

}  // namespace corvane::templates
