// The registry of template functions and the registration of mod functions.
#include "program/templates/decorators.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "program/base/own_server.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/templates/actors.h"
#include "program/templates/decorators_url.h"
#include "program/templates/prompts.h"

namespace corvane::templates {

namespace {

// One registered function. find hands out a copy, and because parsed is shared, that copy keeps
// the template alive even if the name is registered again meanwhile.
struct Entry {
  Decorator record;
  std::shared_ptr<const Template> parsed;  // template mode: the text, parsed at registration
};

// Maps names to entries under a reader/writer lock and caches a table of the callables for
// renders. Lookups return copies, so functions run with no lock held; a value-mode function
// depends on this, since its call comes back into valueOf and takes the lock itself.
class DecoratorRegistry {
 public:
  // Replaces an entry of the same name unasked; registrations that may be refused go through
  // putChecked.
  void put(Decorator record, std::shared_ptr<const Template> parsed = nullptr) {
    std::unique_lock lock(mutex_);
    store(std::move(record), std::move(parsed));
  }

  // Under the write lock: check runs with the record of that name (or null) and may refuse.
  template <class Check>
  Result<void> putChecked(Decorator record, std::shared_ptr<const Template> parsed, Check check) {
    // One exclusive lock covers lookup, check and write, so two mods registering the same new name
    // at once cannot both find it free. check must not call back into the registry, because the
    // mutex is not recursive.
    std::unique_lock lock(mutex_);
    auto it = entries_.find(record.Name);
    if (auto refused = check(it == entries_.end() ? nullptr : &it->second.record); !refused) return refused;
    store(std::move(record), std::move(parsed));
    return {};
  }

  std::optional<Entry> find(std::string_view name) const {
    std::shared_lock lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }

  bool exists(std::string_view name) const {
    std::shared_lock lock(mutex_);
    return entries_.contains(name);
  }

  Value valueOf(std::string_view name) const {
    std::shared_lock lock(mutex_);
    auto it = entries_.find(name);
    return it == entries_.end() ? Value() : jValue(it->second.record.Value);
  }

  // False when the name is unknown or its mode is not "value"; nothing changes then.
  bool setValue(std::string_view name, const Json& value) {
    std::unique_lock lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end() || it->second.record.Mode != "value") return false;
    // The cached function table stays valid here: a value-mode function looks its value up by name
    // at each call, so it sees the new one.
    it->second.record.Value = value;
    return true;
  }

  // The usual call needs only the shared lock; the table is built under the exclusive lock, on the
  // first call after a change.
  FunctionSnapshot functions() {
    {
      std::shared_lock lock(mutex_);
      if (functions_) return functions_;
    }
    std::unique_lock lock(mutex_);
    // Tested again because another thread may have built the table between the two locks.
    if (!functions_) {
      auto map = std::make_shared<FunctionMap>();
      map->reserve(entries_.size());
      for (const auto& [name, entry] : entries_) map->emplace(name, entry.record.Function);
      functions_ = std::move(map);
    }
    return functions_;
  }

  std::vector<Decorator> list() const {
    std::vector<Decorator> records;
    {
      std::shared_lock lock(mutex_);
      records.reserve(entries_.size());
      for (const auto& [name, entry] : entries_) records.push_back(entry.record);
    }
    // Sorting works on the copies, after the lock is released, so it does not hold up
    // registrations.
    std::stable_sort(records.begin(), records.end(), [](const Decorator& a, const Decorator& b) {
      return std::tie(a.Category, a.Name) < std::tie(b.Category, b.Name);
    });
    return records;
  }

 private:
  // The caller must hold the write lock.
  void store(Decorator record, std::shared_ptr<const Template> parsed) {
    // Taken out first, since record is moved into the Entry within the same call that needs the
    // name.
    std::string name = record.Name;
    entries_.insert_or_assign(std::move(name), Entry{std::move(record), std::move(parsed)});
    // Drops only the registry's reference: a render holding the old table goes on with it, and the
    // next functions() call builds a new one.
    functions_.reset();
  }

  mutable std::shared_mutex mutex_;  // guards entries_ and functions_
  std::map<std::string, Entry, std::less<>> entries_;
  FunctionSnapshot functions_;  // made from entries_ on first use after a change
};

DecoratorRegistry& registry() { return part<DecoratorRegistry>(); }

// Splits at a comma followed by a space: "id, radius" gives "id", then drops four characters and
// gives "radius". "id,radius" stays one name, and empty text gives no names.
std::vector<std::string> splitArgs(std::string_view text) {
  std::vector<std::string> names;
  if (text.empty()) return names;
  for (;;) {
    auto comma = text.find(", ");
    names.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 2);
  }
  return names;
}

// Nesting of template-mode functions on this thread: a function that calls itself renders again inside
// its own call, so without a bound it would end in a stack overflow.
thread_local int templateFunctionDepth = 0;

// The depth is tested before it is raised, so exactly kMaxTemplateFunctionDepth nested calls may
// run on a thread and the next one gets the error.
RenderResult renderTemplateFunction(const std::string& name, const Template& tpl, const List& args) {
  if (templateFunctionDepth >= kMaxTemplateFunctionDepth)
    return RenderResult{{},
                        Error{fmt::format("template functions call each other too deeply (over {} calls in {})",
                                          kMaxTemplateFunctionDepth, quote(name))}};
  ++templateFunctionDepth;
  // Lowers the depth on every way out, exceptions included. It stands after the test because a
  // refused call has not raised the depth.
  struct Leave {
    ~Leave() { --templateFunctionDepth; }
  } leave;
  Map variables{{"args", Value::list(args)}, {"player", playerObjectOnce()}};
  return Render(tpl, variables);
}

// Equal when only ASCII case differs, as in "MyMod" and "mymod". The sizes are compared first
// because std::equal reads as many characters of b as a has.
bool sameMod(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return jsondetail::foldAscii(x) == jsondetail::foldAscii(y);
         });
}

}  // namespace

void deco(std::string_view category, std::string_view name, std::string_view args, std::string_view returns,
          TemplateFunction function, std::string_view description, std::string_view example) {
  Decorator record;
  record.Name = std::string(name);
  record.Category = std::string(category);
  record.Description = std::string(description);
  record.Args = splitArgs(args);
  record.Returns = std::string(returns);
  record.Example = std::string(example);
  // This mark is what makes registerExternalDecorator refuse the name to mods.
  record.Source = "builtin";
  record.Function = std::move(function);
  registry().put(std::move(record));
}

// An unknown name gives an empty function, which the caller must test for before calling.
TemplateFunction decoratorFunction(std::string_view name) {
  auto entry = registry().find(name);
  return entry ? entry->record.Function : TemplateFunction();
}

FunctionSnapshot decoratorFunctions() { return registry().functions(); }

std::vector<Decorator> decoratorList() { return registry().list(); }

bool decoratorExists(std::string_view name) { return registry().exists(name); }

DecoratorCall callDecorator(std::string_view name, List arguments) {
  auto entry = registry().find(name);
  if (!entry) return DecoratorCall{{}, Error{fmt::format("no decorator {}", quote(name))}};
  // Rendering here rather than through record.Function keeps the text produced before an error;
  // the function would return the error alone.
  if (entry->parsed) {
    RenderResult rendered = renderTemplateFunction(entry->record.Name, *entry->parsed, arguments);
    return DecoratorCall{Value::string(std::move(rendered.text)), std::move(rendered.error)};
  }
  if (!entry->record.Function) return DecoratorCall{};
  auto result = entry->record.Function(arguments);
  if (!result) return DecoratorCall{{}, result.error()};
  return DecoratorCall{std::move(*result), std::nullopt};
}

Result<void> registerExternalDecorator(Decorator record) {
  if (record.Name.empty()) return fail("name is required");
  // A built-in name is refused before the record's own checks: a mod must hear why, not that its URL is wrong.
  // Built-ins are registered before any mod can call, so the answer cannot change before the write below.
  if (auto taken = registry().find(record.Name); taken && taken->record.Source == "builtin")
    return fail(fmt::format("{} is a built-in decorator", quote(record.Name)));
  if (record.Category.empty()) record.Category = "Mods";

  std::shared_ptr<const Template> parsed;
  if (record.Mode == "value" || record.Mode.empty()) {
    record.Mode = "value";
    // Captures the name, not the value, so setDecoratorValue takes effect without registering
    // again.
    record.Function = [name = record.Name](const List&) -> Result<Value> { return registry().valueOf(name); };
  } else if (record.Mode == "template") {
    // Parsing now turns a syntax error into a refused registration, with nothing stored, and
    // spares each call the parsing.
    auto tpl = parseTemplate(record.Name, record.Template);
    if (!tpl) return std::unexpected(tpl.error());
    parsed = *tpl;
    record.Function = [name = record.Name, parsed](const List& args) -> Result<Value> {
      RenderResult rendered = renderTemplateFunction(name, *parsed, args);
      if (!rendered.ok()) return std::unexpected(*rendered.error);
      return Value::string(std::move(rendered.text));
    };
  } else if (record.Mode == "url") {
    if (!isLocalCallback(record.URL)) return fail("callback URLs must be on this PC (http://127.0.0.1:...)");
    if (callsOwnServer(record.URL)) return fail(std::string(kOwnServerCallback));
    record.Function = callbackFunction(record.Name, record.URL);
  } else {
    return fail("mode must be value, template or url");
  }

  // Copied before record is moved away, because the check below runs after the move and refers to
  // both.
  std::string name = record.Name, source = record.Source;
  // A mod may register its own name again, which replaces the entry, mode included.
  return registry().putChecked(std::move(record), std::move(parsed), [&](const Decorator* taken) -> Result<void> {
    if (!taken) return {};
    if (taken->Source == "builtin") return fail(fmt::format("{} is a built-in decorator", quote(name)));
    // One mod must not take over another's function: templates of that mod would call ours.
    if (!sameMod(taken->Source, source))
      return fail(fmt::format("{} is registered by the mod {}", quote(name), quote(taken->Source)));
    return {};
  });
}

bool setDecoratorValue(std::string_view name, const Json& value) { return registry().setValue(name, value); }

}  // namespace corvane::templates
