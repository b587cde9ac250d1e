#pragma once
// Rendering a parsed Template with variables: statements, expressions, template functions and
// included templates. Any number of renders may run at once on different tasks.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "program/templates/jinja_syntax.h"
#include "program/templates/jinja_value.h"

namespace corvane::templates {

// A template function: takes the argument values (the receiver of a filter or method call first),
// gives a value or an error. It may be called from any task.
using TemplateFunction = std::function<Result<Value>(const List& args)>;

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using FunctionMap = std::unordered_map<std::string, TemplateFunction, NameHash, std::equal_to<>>;
// The functions one render sees, fixed when it begins; a render never sees later registrations.
using FunctionSnapshot = std::shared_ptr<const FunctionMap>;

// Gives the parsed template for a name, or an error ("no prompt ..." and the like).
using TemplateLoader = std::function<Result<std::shared_ptr<const Template>>(std::string_view name)>;

// The sources of a render without an environment of its own: the registry's functions as they stand
// (decoratorFunctions) and the prompt files' loader (loadPromptTemplate). Any task.
FunctionSnapshot templateFuncs();
Result<std::shared_ptr<const Template>> loadSubTemplate(std::string_view name);

// What a render gives: the text, and on failure also the error. On failure the text is everything
// written before the failing node.
struct RenderResult {
  std::string text;
  std::optional<Error> error;
  bool ok() const { return !error.has_value(); }
};

// The outside inputs of one render; Render without it uses templateFuncs() and loadSubTemplate().
struct RenderEnvironment {
  FunctionSnapshot functions;
  TemplateLoader loader;
  std::uint64_t maxSteps = 10'000'000;  // statements and loop passes, over the render and its inclusions
};

// Where a render finds the variables its caller gives. A source serves one render at a time, on that
// render's thread; what find gives stays alive and unchanged until the render ends.
class VariableSource {
 public:
  virtual ~VariableSource() = default;
  // The value of a name, or null when the source has none.
  virtual const Value* find(std::string_view name) = 0;
};

// Names to values, found by hash in one block of slots (open addressing): a render's variables asked
// for a hundred times cost a hash each rather than a string compare per level of a map's tree. Holds
// views of the names: they must outlive the index.
class VariableIndex {
 public:
  // Makes room for this many names; once, before the first add.
  void reserve(std::size_t names);
  // Adds a name unless it is there already: the first added wins.
  void add(std::string_view name, const Value* value);
  const Value* find(std::string_view name) const;

 private:
  struct Slot {
    std::string_view name;
    const Value* value = nullptr;  // null in a free slot
  };
  std::vector<Slot> slots_;  // a power of two, at least twice the names
};

// The variables of one map, which must outlive the source. Past a few names they are found through an
// index of the map, made at the first lookup.
class MapVariables final : public VariableSource {
 public:
  explicit MapVariables(const Map& map) : map_(map) {}
  const Value* find(std::string_view name) override;

 private:
  static constexpr std::size_t kIndexAbove = 8;
  const Map& map_;
  VariableIndex index_;
  bool indexed_ = false;
};

// Variables are template values already (see jValue); values are shared, never changed.
RenderResult Render(const Template& tpl, const Map& variables);
RenderResult Render(const Template& tpl, VariableSource& variables);
RenderResult Render(const Template& tpl, const Map& variables, const RenderEnvironment& environment);
// Variables from a JSON object, each member converted with jValue.
RenderResult Render(const Template& tpl, const Json& variables);

// parseTemplate then Render; a parse error is given unchanged with empty text.
RenderResult renderString(std::string_view name, std::string_view text, const Map& variables);
RenderResult renderString(std::string_view name, std::string_view text, const Map& variables,
                          const RenderEnvironment& environment);

// Bounds that keep hostile templates from hanging or exhausting memory.
inline constexpr std::size_t kMaxOutputBytes = 16u << 20;
inline constexpr std::size_t kMaxValueWeight = 16u << 20;
inline constexpr int kMaxIncludeDepth = 8;  // the depth above which an include fails

}  // namespace corvane::templates
