// The registration points through which the registry of template functions and the prompt files reach
// every render.

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/base/text.h"
#include "program/templates/jinja_eval.h"

namespace corvane::templates {

TemplatePoints& templatePoints() { return part<TemplatePoints>(); }

FunctionSnapshot templateFuncs() {
  FunctionSnapshot snapshot = templatePoints().functions();
  if (!snapshot) snapshot = std::make_shared<const FunctionMap>();
  return snapshot;
}

Result<std::shared_ptr<const Template>> noSubTemplate(std::string_view name) {
  return fail(fmt::format("no prompt {}", quote(name)));
}

Result<std::shared_ptr<const Template>> loadSubTemplate(std::string_view name) { return templatePoints().subTemplates(name); }

}  // namespace corvane::templates
