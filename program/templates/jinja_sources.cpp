// Where a render without an environment of its own finds its functions and its included templates: the
// registry of template functions and the prompt files.

#include "program/templates/decorators.h"
#include "program/templates/jinja_eval.h"
#include "program/templates/prompts.h"

namespace corvane::templates {

FunctionSnapshot templateFuncs() { return decoratorFunctions(); }

Result<std::shared_ptr<const Template>> loadSubTemplate(std::string_view name) { return loadPromptTemplate(name); }

}  // namespace corvane::templates
