#pragma once
// One fuzz case: the input is split at the first NUL byte into a template and an included template
// named "sub" (which may include itself or the main one, "main"); it is parsed and rendered with a few
// variables and functions, and the catalogue's string and utility functions when given. Shared by the
// libFuzzer target and the regression test of found inputs.
#include <string>
#include <string_view>

#include "program/templates/jinja_eval.h"

namespace corvane::templates::fuzz {

inline RenderResult renderFuzzInput(std::string_view data, std::uint64_t maxSteps = 200'000,
                                    const FunctionMap* catalogue = nullptr) {
  std::string_view mainText = data, subText;
  if (auto nul = data.find('\0'); nul != std::string_view::npos) {
    mainText = data.substr(0, nul);
    subText = data.substr(nul + 1);
  }
  auto funcs = catalogue ? std::make_shared<FunctionMap>(*catalogue) : std::make_shared<FunctionMap>();
  (*funcs)["echo"] = [](const List& a) -> Result<Value> { return Value::list(a); };
  (*funcs)["fails"] = [](const List&) -> Result<Value> { return fail("fails"); };
  (*funcs)["is_odd"] = [](const List& a) -> Result<Value> {
    return Value::boolean(!a.empty() && a[0].kind() == Value::Kind::Int && a[0].asInt() % 2 != 0);
  };
  RenderEnvironment env;
  env.functions = funcs;
  env.maxSteps = maxSteps;
  std::string mainCopy(mainText), subCopy(subText);
  env.loader = [mainCopy, subCopy](std::string_view name) -> Result<std::shared_ptr<const Template>> {
    if (name == "sub") return parseTemplate(name, subCopy);
    if (name == "main") return parseTemplate(name, mainCopy);
    return fail("no prompt");
  };
  Map vars{
      {"n", Value::integer(-7)},
      {"f", Value::number(2.5)},
      {"s", Value::string("h\xc3\xa9llo\xff<&>")},
      {"l", Value::list({Value::integer(1), Value::string("two"), Value(), Value::number(0.0 / 1.0)})},
      {"m", Value::map({{"Key_Name", Value::string("v")}, {"__str__", Value::string("M")}, {"n", Value()}})},
  };
  return renderString("main", mainText, vars, env);
}

}  // namespace corvane::templates::fuzz
