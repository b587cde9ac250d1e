#pragma once
// The prompt files: every text the program sends to a language model is a template file under
// prompts/ in the program folder, rendered by name. The program ships a default for each and installs
// it at start; a file the user changed wins over the default, an unchanged one is upgraded when the
// default changes, and a file that does not parse falls back to its default.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/templates/jinja_eval.h"

namespace corvane::templates {

// One row of the prompt list.
struct PromptInfo {
  std::string Name;
  bool Default = false;
  bool Modified = false;
  std::int64_t Size = 0;
  std::string Group;

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &PromptInfo::Name), field("has_default", &PromptInfo::Default),
                      field("modified", &PromptInfo::Modified), field("size", &PromptInfo::Size),
                      field("group", &PromptInfo::Group)};
  }
};

// The built-in prompts, name to text (without the line feed that files end with).
const std::map<std::string, std::string, std::less<>>& defaultPrompts();
// The default text of a name, or nothing.
std::optional<std::string_view> defaultPrompt(std::string_view name);

// Installs prompts/ in the program folder: the defaults, their _defaults mirror, old-format files moved to
// legacy-1.1. File errors are not reported: a prompt whose file cannot be written renders from its
// default. Called once at start, before any render that should see the files.
void loadPrompts();

// The name without one ".tmpl", then one ".prompt", "\" made "/", "/" trimmed from both ends.
std::string cleanPromptName(std::string_view name);
// Whether a cleaned name is one prompts may have: segments of letters, digits, "_" and "-" joined by "/".
bool goodPromptName(std::string_view cleaned);
// The file of a cleaned name.
std::filesystem::path promptPath(std::string_view cleaned);
// The current text: the file once the folder is set up, else the default, else empty. A bad name gives
// empty text.
std::string promptText(std::string_view name);
// The parsed template of a prompt, through the cache: "bad prompt name %q", "no prompt %q". A file that
// does not parse is logged once per change and its default is used. The loader of includes. A parsed
// file is looked at again at most once a second of the clock in force, so an edit by hand shows within a
// second; a save or reset through the editor shows at once.
Result<std::shared_ptr<const Template>> loadPromptTemplate(std::string_view name);

// NpcID -> npc_id, TargetName -> target_name; keys without capitals stay.
std::string snakeKey(std::string_view key);
// The variables of a render: the player object, the caller's entries under snake-case keys, the actor
// object of npc_id, and what a person who has not seen the player may know.
Map promptVars(const Map& variables);
Map promptVars(const Json& variables);
// The members of a JSON object as template values, keys as they are: what the Json overloads below
// render with. A caller that renders several prompts from one object converts it once.
Map jsonVariables(const Json& variables);

// The rendered text (trimmed, runs of three or more line feeds made two) and the error of loading or
// rendering; after a render error, the text rendered before it.
RenderResult renderPromptErr(std::string_view name, const Map& variables);
RenderResult renderPromptErr(std::string_view name, const Json& variables);
// The rendered text, or the error of loading or rendering it (for the points that hand a prompt on).
Result<std::string> renderPromptResult(std::string_view name, const Json& variables);
// The rendered text; an error is logged ("prompt %s: %v") and the partial text returned.
std::string renderPrompt(std::string_view name, const Map& variables = {});
std::string renderPrompt(std::string_view name, const Json& variables);

// The editor's operations. Bad names are refused by each.
std::string promptGroup(std::string_view name);
std::vector<PromptInfo> promptList();
Result<void> savePrompt(std::string_view name, std::string_view text);
Result<void> resetPrompt(std::string_view name);

}  // namespace corvane::templates
