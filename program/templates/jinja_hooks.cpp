// The registration points through which the registry of template functions and the prompt files reach
// every render.
#include <mutex>

#include <fmt/format.h>

#include "program/core/text.h"
#include "program/templates/jinja_eval.h"

namespace corvane::templates {

namespace {

std::mutex hooksMutex;  // guards funcsSource and subTemplateLoader
std::function<FunctionSnapshot()> funcsSource;
TemplateLoader subTemplateLoader;

}  // namespace

void setTemplateFuncsSource(std::function<FunctionSnapshot()> source) {
  std::lock_guard lock(hooksMutex);
  funcsSource = std::move(source);
}

void setSubTemplateLoader(TemplateLoader loader) {
  std::lock_guard lock(hooksMutex);
  subTemplateLoader = std::move(loader);
}

FunctionSnapshot templateFuncs() {
  std::function<FunctionSnapshot()> source;
  {
    std::lock_guard lock(hooksMutex);
    source = funcsSource;
  }
  FunctionSnapshot snapshot = source ? source() : nullptr;
  if (!snapshot) snapshot = std::make_shared<const FunctionMap>();
  return snapshot;
}

Result<std::shared_ptr<const Template>> loadSubTemplate(std::string_view name) {
  TemplateLoader loader;
  {
    std::lock_guard lock(hooksMutex);
    loader = subTemplateLoader;
  }
  if (!loader) return fail(fmt::format("no prompt {}", quote(name)));
  return loader(name);
}

}  // namespace corvane::templates
