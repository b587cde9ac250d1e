#include "program/templates/install.h"

#include "program/base/startup.h"
#include "program/npcs/install.h"
#include "program/templates/decorators.h"
#include "program/templates/prompts.h"

namespace corvane::templates {

void installTemplateFunctions(Program& program) {
  if (!program.firstInstall("template functions")) return;
  // Catalogue order: the categories that later areas register come before these two.
  registerStringFunctions();
  registerUtilityFunctions();
  templatePoints().functions.set(decoratorFunctions);
}

void install(Program& program) {
  if (!program.firstInstall("templates")) return;
  npcs::install(program);
  installTemplateFunctions(program);
  templatePoints().subTemplates.set(loadPromptTemplate);
  registerLoader(LoadStep::LoadPrompts, "loadPrompts", [] {
    loadPrompts();
    return Result<void>{};
  });
}

}  // namespace corvane::templates
