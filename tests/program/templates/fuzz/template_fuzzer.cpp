// libFuzzer target: parse and render arbitrary bytes as a template (see fuzz_harness.h), with the
// catalogue's string and utility functions.
#include <cstddef>
#include <cstdint>

#include "program/templates/decorators.h"
#include "program/templates/prompts.h"
#include "tests/program/templates/fuzz_harness.h"

namespace corvane::templates {

// The fuzzer links the catalogue's functions without the registry (which needs the whole program):
// these two collect them into one map.
FunctionMap& fuzzCatalogue() {
  static FunctionMap functions;
  return functions;
}

void deco(std::string_view, std::string_view name, std::string_view, std::string_view, TemplateFunction function,
          std::string_view, std::string_view) {
  fuzzCatalogue().insert_or_assign(std::string(name), std::move(function));
}

bool decoratorExists(std::string_view name) { return fuzzCatalogue().contains(name); }

// Every render here brings its own functions and loader; these two only complete the link without the
// registry and the prompt files.
FunctionSnapshot decoratorFunctions() { return std::make_shared<const FunctionMap>(); }
Result<std::shared_ptr<const Template>> loadPromptTemplate(std::string_view name) {
  return fail("no prompt " + std::string(name));
}

}  // namespace corvane::templates

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::templates;
  static const bool registered = [] {
    registerStringFunctions();
    registerUtilityFunctions();
    return true;
  }();
  (void)registered;
  fuzz::renderFuzzInput(std::string_view(reinterpret_cast<const char*>(data), size), 200'000, &fuzzCatalogue());
  return 0;
}
