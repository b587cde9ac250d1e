/*
 * Carries actions from code to disk and back into the registry. On the way out, builtinFile fills
 * a record from a built-in and loadActions writes its YAML twice, as the shipped default and as
 * the user's copy. On the way in, reloadActions decodes each file, defFromFile checks the record
 * and gives it a run function, and the finished map goes to the registry in one call. The defaults
 * folder doubles as memory: it holds the text written at an earlier start, which is how an edited
 * copy is told from an untouched one.
 */
#include "program/actions/action_files.h"

#include <algorithm>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/http_client.h"
#include "program/actions/action_registry.h"
#include "program/actions/builtins.h"
#include "program/actions/executors.h"
#include "program/actions/rules.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/events/yaml.h"
#include "program/templates/decorators.h"

namespace corvane::actions {
namespace {

namespace fs = std::filesystem;

constexpr auto kFolderMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
constexpr auto kFileMode =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

struct Phrase {
  std::string_view name, phrase;
};
// Write the player as "the player" in these phrases: autoEvent replaces exactly that text with the
// name template. No phrase may begin with "did: ", which autoEvent takes as the sign that the
// table had no entry.
constexpr Phrase kPhrases[] = {
    {"Flee", "ran away from the player"},
    {"Cower", "cowered in fear"},
    {"HandsUp", "put their hands up"},
    {"WalkAway", "walked away"},
    {"CallPolice", "called the police on the player"},
    {"AttackPerson", "attacked someone"},
    {"AttackPlayer", "attacked the player"},
    {"FollowPlayer", "started following the player"},
    {"StopFollowing", "stopped following the player"},
    {"BecomeCompanion", "became the player's companion (bodyguard)"},
    {"ClearWantedLevel", "let the player off and called off the police"},
    {"RaiseWantedLevel", "reported the player to the police"},
    {"FightAlongsidePlayer", "joined the fight on the player's side"},
};

// The event strings that replace the generated one for these built-ins.
constexpr Phrase kEventStrings[] = {
    {"FollowPlayer", "{{ actor.name }} began following {{ player.name }}"},
    {"BecomeCompanion",
     "{{ actor.name }} became {{ player.name }}'s companion (bodyguard): they're in it together now"},
    {"StopFollowing", "{{ actor.name }} stopped following {{ player.name }}"},
    {"AttackPlayer", "{{ actor.name }} attacked {{ player.name }}"},
    {"ClearWantedLevel", "{{ actor.name }} let {{ player.name }} off and called off the chase"},
    {"GiveContactToPlayer", "{{ actor.name }} gave {{ player.name }} their phone number"},
    {"CalmDown", "{{ actor.name }} calmed down"},
    {"RaiseWantedLevel", "{{ actor.name }} reported {{ player.name }} to the police"},
};

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would never end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

fs::path defaultsFolder() { return actionsFolder() / "_defaults"; }

void writeActionFile(const fs::path& path, std::string_view text) {
  if (auto written = platform::writeFileAtomic(path, text); !written) {
    logf("actions: {}", written.error().message);
    return;
  }
  std::error_code ec;
  fs::permissions(path, kFileMode, ec);
}

std::optional<std::string> readText(const fs::path& path) { return platform::readWholeFile(path); }

// An edited copy of the retired BecomeBodyguard is kept once as BecomeBodyguard.yaml.old; both of its
// files go.
void retireBecomeBodyguard() {
  const fs::path user = actionsFolder() / "BecomeBodyguard.yaml";
  const fs::path shipped = defaultsFolder() / "BecomeBodyguard.yaml";
  auto copy = readText(user);
  if (!copy) return;
  auto original = readText(shipped);
  // With no shipped file to compare against, the copy counts as edited. The name ends in ".old",
  // so reloadActions, which takes only the extension ".yaml", does not load it.
  if (!original || *original != *copy) writeActionFile(actionsFolder() / "BecomeBodyguard.yaml.old", *copy);
  std::error_code ec;
  fs::remove(user, ec);
  fs::remove(shipped, ec);
}

}  // namespace

fs::path actionsFolder() { return programFolder() / "actions"; }

// Anything but a JSON object whose members are all strings yields the speaker entry alone. For
// example, {"to": "who", "item": "what"} gives speaker, item, to.
std::vector<ParamMap> paramsToMapping(std::string_view params) {
  std::vector<ParamMap> out{ParamMap{.Type = "speaker"}};
  if (trimSpace(params).empty()) return out;
  // Parsing with exceptions off turns malformed text into a value that is not an object, so the
  // next test catches it.
  Json parsed = Json::parse(params, nullptr, false);
  if (!parsed.is_object()) return out;
  std::map<std::string, std::string> members;
  for (auto it = parsed.begin(); it != parsed.end(); ++it) {
    // The dynamic entries are added only after this loop, so one member that is not a string drops
    // them all rather than leaving half a list.
    if (!it.value().is_string()) return out;
    members[it.key()] = it.value().get<std::string>();
  }
  for (auto& [name, description] : members)
    out.push_back(ParamMap{.Type = "dynamic", .Name = name, .Description = description});
  return out;
}

std::string actionPhrase(std::string_view name) {
  for (const Phrase& p : kPhrases)
    if (p.name == name) return std::string(p.phrase);
  return "did: " + std::string(name);
}

std::string autoEvent(const ActionDef& action) {
  std::string phrase = actionPhrase(action.Name);
  if (phrase.starts_with("did: ")) {
    const std::string effect(trimSpace(action.Effect));
    if (effect.empty()) return "{{ actor.name }} did " + action.Name;
    phrase = "did this: " + effect;
  }
  return "{{ actor.name }} " + replaceAll(phrase, "the player", "{{ player.name }}");
}

// The result must depend on the action alone: loadActions compares the encoded text with the files
// on disk, so a value that varied between starts would make untouched files look outdated.
ActionFile builtinFile(const ActionDef& action) {
  ActionFile file;
  file.Executor.Type = "builtin";
  file.IsShortLived = true;
  file.DefaultPriority = 5;
  file.Name = action.Name;
  file.Description = action.Description;
  file.Category = action.Category;
  file.Effect = action.Effect;
  file.Experimental = action.Experimental;
  file.Executor.Name = action.Name;
  file.ParameterMapping = paramsToMapping(action.Params);
  file.EligibilityRules = parseRuleDSL(actionRuleText(action.Name));
  // A category "Law & Order" gives the tag "law_order"; other spaces stay as they are.
  file.Tags = {lowerAscii(replaceAll(action.Category, " & ", "_"))};
  file.EventString = autoEvent(action);
  for (const Phrase& p : kEventStrings)
    if (p.name == action.Name) file.EventString = std::string(p.phrase);
  file.Enabled = action.DefaultOn;
  return file;
}

std::string builtinFileText(const ActionDef& action) {
  return std::string(kActionFileHeader) + events::yamlEncode(builtinFile(action));
}

Result<ActionDef> defFromFile(std::string_view source, std::string_view fileName, const ActionFile& file) {
  ActionDef def;
  def.Name = file.Name;
  def.Category = file.Category.empty() ? "Custom" : file.Category;
  def.Description = file.Description;
  def.Effect = file.Effect;
  def.Experimental = file.Experimental;
  def.DefaultOn = file.Enabled;
  def.File = file;
  def.Source = std::string(source);
  def.FileName = std::string(fileName);
  std::vector<std::string> hints;
  // Builds the hint as JSON text, the reverse of paramsToMapping: a dynamic parameter "item"
  // described as "what" becomes {"item": "what"}. Entries of other types, such as the speaker, are
  // left out.
  for (const ParamMap& p : file.ParameterMapping)
    if (p.Type == "dynamic") hints.push_back(quote(p.Name) + ": " + quote(p.Description));
  if (!hints.empty()) def.Params = "{" + fmt::format("{}", fmt::join(hints, ", ")) + "}";

  // A reference into def.File, not into the caller's record, so the type filled in below is kept
  // in the finished action and is there when httpExecutor gets the file.
  Executor& executor = def.File.Executor;
  if (executor.Type.empty() && !file.ScriptName.empty()) executor.Type = "http";
  if (executor.Type.empty() || executor.Type == "builtin") {
    // The file's own name and the built-in it runs are separate, so a file called "Escape" with
    // the executor name "Flee" registers as Escape and runs Flee.
    const std::string name = executor.Name.empty() ? file.Name : executor.Name;
    ActionPtr builtin = builtinNamed(name);
    if (!builtin) return fail(fmt::format("no built-in action {} (executor.name)", quote(name)));
    def.run = builtin->run;
    if (def.Effect.empty()) def.Effect = builtin->Effect;
  } else if (executor.Type == "game") {
    if (executor.Command.empty()) return fail("executor.command is required for game actions");
    def.run = gameExecutor(def.File);
    if (def.Effect.empty()) def.Effect = "Corvane.asi command " + executor.Command;
  } else if (executor.Type == "http") {
    if (!executor.URL.empty() && !isLoopbackURL(executor.URL))
      return fail(fmt::format("executor.url must be on this PC (http://127.0.0.1:..., http://[::1]:... or "
                              "http://localhost:...), not {}",
                              quote(platform::urlForMessages(executor.URL))));
    def.run = httpExecutor(def.File);
    if (def.Effect.empty()) def.Effect = "runs in a mod (" + executor.URL + ")";
  } else {
    return fail(fmt::format("unknown executor.type {}", quote(executor.Type)));
  }
  // One unknown function name refuses the whole action at load, also in rules that are not marked
  // required.
  for (const EligibilityRule& rule : file.EligibilityRules)
    for (const Condition& c : rule.Conditions)
      if (!templates::decoratorExists(c.DecoratorName))
        return fail(fmt::format("eligibility uses unknown decorator {}", quote(c.DecoratorName)));
  return def;
}

void loadActions() {
  std::error_code ec;
  fs::create_directories(defaultsFolder(), ec);
  fs::permissions(actionsFolder(), kFolderMode, ec);
  fs::permissions(defaultsFolder(), kFolderMode, ec);
  retireBecomeBodyguard();
  for (const ActionPtr& action : builtinActions()) {
    const std::string text = builtinFileText(*action);
    const fs::path user = actionsFolder() / (action->Name + ".yaml");
    const fs::path shipped = defaultsFolder() / (action->Name + ".yaml");
    auto copy = readText(user);
    // Both files are read before either is written, because the old default is the only evidence
    // of an edit. If the default was A and is now B, a user's copy equal to A becomes B, while a
    // copy C stays and only the default is renewed. An existing copy without an old default is
    // left alone.
    auto previous = readText(shipped);
    // A copy the user never edited follows the program's changes; an edited one stays.
    if (!copy || (previous && *copy == *previous && *copy != text)) writeActionFile(user, text);
    if (!previous || *previous != text) writeActionFile(shipped, text);
  }
  reloadActions();
}

void reloadActions() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(actionsFolder(), ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".yaml" && it->is_regular_file(ec)) files.push_back(it->path());
  // Directory order is unspecified, and the order matters when two files share a name: the later
  // file name wins.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  std::map<std::string, ActionPtr> loaded;
  std::map<std::string, std::string> errors;
  for (const fs::path& path : files) {
    auto text = readText(path);
    if (!text) continue;
    const std::string base = path.filename().string();
    // A fresh record for each file, so keys missing from one file do not keep values from the one
    // before.
    ActionFile file;
    if (auto decoded = events::yamlDecode(*text, file); !decoded) {
      errors[base] = decoded.error().message;
      continue;
    }
    if (file.Name.empty()) {
      errors[base] = "no name";
      continue;
    }
    auto def = defFromFile("file", base, file);
    if (!def) {
      errors[base] = def.error().message;
      continue;
    }
    // The key is taken before def is moved from. Lower case makes "Wave" and "wave" the same
    // action.
    std::string key = lowerAscii(def->Name);
    loaded[key] = std::make_shared<const ActionDef>(std::move(*def));
  }
  replaceFileActions(std::move(loaded), errors);
  for (const auto& [base, error] : errors) logf("action file {}: {}", base, error);
}

}  // namespace corvane::actions
