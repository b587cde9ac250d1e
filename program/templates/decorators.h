#pragma once
// The registry of template functions ("decorators"): every function a template can call, use as a
// filter or as a test. Built-in functions are registered while the program starts; mods add their own at
// run time in one of three modes (a stored value, a template text, a callback URL on this PC). Renders
// see the registry as one map from name to function, taken once per render.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/templates/jinja_eval.h"

namespace corvane::templates {

// One registered function. The listing and the mod API use exactly these JSON keys.
struct Decorator {
  std::string Name;
  std::string Category;
  std::string Description;
  std::vector<std::string> Args;  // a trailing "?" marks an optional argument
  std::string Returns;            // "object", "bool", "string", "number", "list" or "any"
  std::string Example;
  std::string Source;  // "builtin", or the registering mod's name
  std::string Mode;    // empty for built-ins; "value", "template" or "url" for mod functions
  Json Value;          // the result of a value-mode function
  std::string Template;
  std::string URL;
  TemplateFunction Function;  // not serialised

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &Decorator::Name),
                      field("category", &Decorator::Category),
                      field("description", &Decorator::Description),
                      field("args", &Decorator::Args),
                      field("returns", &Decorator::Returns),
                      field("example", &Decorator::Example, Omit::Empty),
                      field("source", &Decorator::Source),
                      field("mode", &Decorator::Mode, Omit::Empty),
                      field("value", &Decorator::Value, Omit::Empty),
                      field("template", &Decorator::Template, Omit::Empty),
                      field("url", &Decorator::URL, Omit::Empty)};
  }
};

// The time-out of one url-mode call, the whole exchange; a reply is reused for this long.
inline constexpr std::chrono::milliseconds kCallbackTimeout{400};
inline constexpr std::chrono::milliseconds kCallbackCacheTime{1000};
// How deeply template-mode functions may call each other (directly or through others) in one render.
inline constexpr int kMaxTemplateFunctionDepth = 8;

// Registers one built-in function: args is the argument list as one text, split on ", ". A record of
// the same name is replaced. Called while the program starts, before any task runs.
void deco(std::string_view category, std::string_view name, std::string_view args, std::string_view returns,
          TemplateFunction function, std::string_view description = {}, std::string_view example = {});
// The registered function of that name (for aliases), or an empty function.
TemplateFunction decoratorFunction(std::string_view name);

// The name-to-function map of every registered function, shared and never changed; renders take it once
// at their start. Any task.
FunctionSnapshot decoratorFunctions();
// Copies of every record, sorted by category, then name, in byte order. Any task.
std::vector<Decorator> decoratorList();
// Whether a function is registered under exactly this name. Any task.
bool decoratorExists(std::string_view name);

// What calling one function by name gives: the value, and on failure also the error (a template-mode
// function gives the text rendered before its error).
struct DecoratorCall {
  Value value;
  std::optional<Error> error;
  bool ok() const { return !error.has_value(); }
};
// Calls one function by name with no lock held; "no decorator %q" for an unknown name. Any task.
DecoratorCall callDecorator(std::string_view name, List arguments);

// Registers a mod function from its record (Source set to the mod's name). Fails with "name is
// required", "%q is a built-in decorator", "%q is registered by the mod %q", "mode must be value,
// template or url", "callback URLs must be on this PC (http://127.0.0.1:...)" or the template's parse
// error; the registry is unchanged after a failure. A mod may replace its own functions. Any task.
Result<void> registerExternalDecorator(Decorator record);
// Sets the result of a value-mode function; false (and nothing changed) for any other name. Any task.
bool setDecoratorValue(std::string_view name, const Json& value);

// Registers the catalogue's functions of category "String" and "Utility", in catalogue order (the last
// two categories of the catalogue, see catalogue.h).
void registerStringFunctions();
void registerUtilityFunctions();

}  // namespace corvane::templates
