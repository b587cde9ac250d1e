/*
 * Keeps the map of registered actions, decides which of them a person may take now and writes
 * those out as the model's list. Writers put shared pointers into the map under the exclusive
 * lock, note the file actions they displaced, and leave the logging and the configuration update
 * until after unlocking. Readers copy pointers under the shared lock, then sort, test rules and
 * render on their copies. A stored action is not edited: a change puts a new object in its slot,
 * so a copy taken earlier stays usable.
 */
#include "program/actions/action_registry.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "program/actions/action_files.h"
#include "program/actions/rules.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/web_port.h"
#include "program/npcs/npcstore.h"
#include "program/templates/actors.h"
#include "program/templates/jinja_eval.h"
#include "program/templates/render_memo.h"

namespace corvane::actions {
namespace {

struct ActionRegistryStore {
  mutable std::shared_mutex mutex;                // guards actions and fileErrors
  std::map<std::string, ActionPtr> actions;       // by lower-cased name
  std::map<std::string, std::string> fileErrors;  // by file base name
};
ActionRegistryStore& store() { return part<ActionRegistryStore>(); }

// Only actions with this prefix, which addPluginActions writes, have their own eligible test
// asked; on an action from another source the test is ignored.
bool isPluginAction(const ActionDef& a) { return a.Source.starts_with("plugin:"); }

// The caller passes the configuration, so that a pass over many actions judges them all by one
// state of it. The switch is found by the action's name as spelled, not by the lower-cased
// registry key.
bool enabledIn(const Config& config, const ActionDef& action) {
  if (!config.ActionsEnabled) return false;
  if (auto it = config.Actions.find(action.Name); it != config.Actions.end()) return it->second.Enabled;
  return action.File.Enabled;
}

// Adds an enabled switch for each name the configuration has none for.
void addSwitches(const std::vector<std::pair<std::string, bool>>& names) {
  if (names.empty()) return;
  // Looks at the current configuration first, so that registering again with all switches present
  // starts no update.
  const ConfigRef config = C();
  bool missing = false;
  for (const auto& [name, on] : names) missing = missing || !config->Actions.contains(name);
  if (!missing) return;
  (void)updateConfig([&](Config& c) {
    // Asks again inside the update, as the configuration may have changed since the look above; a
    // switch set meanwhile is kept.
    for (const auto& [name, on] : names)
      if (!c.Actions.contains(name)) c.Actions[name] = ActionSetting{on};
  });
}

// Who an action's source names, in words ("the mod Waver", "the plug-in intel").
std::string sourceWords(std::string_view source) {
  if (source.starts_with("api:")) return "the mod " + std::string(source.substr(4));
  if (source.starts_with("plugin:")) return "the plug-in " + std::string(source.substr(7));
  return std::string(source);
}

// A mod's or plug-in's action that takes the place of a file's is allowed (mods rely on it), but the
// user, who may have edited that file, is told. Called with no lock held.
void noteTakenPlace(const ActionDef& taker, const std::string& fileName) {
  const std::string text = fmt::format("The action {} of {} takes the place of the action file {}", taker.Name,
                                       sourceWords(taker.Source), fileName);
  logf("actions: {}", text);
  publish("system", "", text);
}

}  // namespace

std::vector<ActionPtr> registeredActions() {
  std::vector<ActionPtr> out;
  {
    std::shared_lock lock(store().mutex);
    out.reserve(store().actions.size());
    for (const auto& [name, action] : store().actions) out.push_back(action);
  }
  // Works on the copies, after the lock has been released.
  std::sort(out.begin(), out.end(), [](const ActionPtr& a, const ActionPtr& b) {
    if (a->Category != b->Category) return a->Category < b->Category;
    return a->Name < b->Name;
  });
  return out;
}

ActionPtr actionByName(std::string_view name) {
  const std::string key = lowerAscii(trimSpace(name));
  std::shared_lock lock(store().mutex);
  auto it = store().actions.find(key);
  return it == store().actions.end() ? nullptr : it->second;
}

// Give the name as the action spells it. The switch is looked up under exactly this text, while
// actionByName trims and lower-cases: a switch for "Wave" is not found for "wave", and the file
// flag answers instead.
bool actionEnabled(std::string_view name) {
  const ConfigRef config = C();
  if (!config->ActionsEnabled) return false;
  if (auto it = config->Actions.find(std::string(name)); it != config->Actions.end()) return it->second.Enabled;
  ActionPtr action = actionByName(name);
  return action && action->File.Enabled;
}

std::vector<ActionPtr> eligibleFor(std::string_view actorID) {
  templates::ResolvedActor who = templates::resolveActor(actorID);
  if (!who.ped || who.ped->Dead) return {};
  // The rules ask many questions of one person: the actor object is built once for all of them.
  templates::RenderMemoScope memo;
  const ConfigRef config = C();
  std::vector<ActionPtr> kept;
  for (ActionPtr& action : registeredActions()) {
    if (!enabledIn(*config, *action)) continue;
    if (!rulesPass(action->File.EligibilityRules, actorID)) continue;
    if (isPluginAction(*action) && action->eligible) {
      const npcs::NPC person = who.record ? *who.record : npcs::npcSnapshot(actorID);
      if (!action->eligible(*who.ped, person, *who.world)) continue;
    }
    kept.push_back(std::move(action));
  }
  // The stable sort keeps the order of registeredActions among equals: A, B and C with priorities
  // 5, 9 and 5 come out as B, A, C.
  std::stable_sort(kept.begin(), kept.end(), [](const ActionPtr& a, const ActionPtr& b) {
    return a->File.DefaultPriority > b->File.DefaultPriority;
  });
  return kept;
}

bool actionEligibleNow(const ActionDef& action, std::string_view actorID) {
  templates::RenderMemoScope memo;
  if (!rulesPass(action.File.EligibilityRules, actorID)) return false;
  // Without a test of its own the action is settled by the rules, so the actor is resolved here
  // only when such a test has to run.
  if (!isPluginAction(action) || !action.eligible) return true;
  templates::ResolvedActor who = templates::resolveActor(actorID);
  if (!who.ped) return false;
  const npcs::NPC person = who.record ? *who.record : npcs::npcSnapshot(actorID);
  return action.eligible(*who.ped, person, *who.world);
}

std::string renderDescription(const ActionDef& action, std::string_view actorID) {
  if (action.Description.find('{') == std::string::npos) return action.Description;
  templates::Value actor = templates::actorInfo(actorID);
  // "actor" and "npc" are two names for the same value, so a description may use either.
  templates::Map variables{{"actor", actor}, {"npc", actor}, {"player", templates::playerInfo()}};
  templates::RenderResult rendered = templates::renderString(action.Name, action.Description, variables);
  return rendered.ok() ? rendered.text : action.Description;
}

std::string actionListText(const std::vector<ActionPtr>& actions, std::string_view actorID) {
  std::string out;
  for (const ActionPtr& action : actions) {
    out += "- `" + action->Name + "`";
    if (!action->Params.empty()) out += " PARAMS: " + action->Params;
    // The three escaped bytes are the em dash in UTF-8. The space after them matters, as a hex
    // escape takes in the hex digits that follow it.
    out += " \xE2\x80\x94 " + renderDescription(*action, actorID) + "\n";
  }
  return std::string(trimSpace(out));
}

Result<void> registerAPIAction(std::string_view mod, ActionFile file) {
  if (file.Executor.Type.empty()) file.Executor.Type = "http";
  // A file that defFromFile rejects returns here, before the registry, the port or the
  // configuration is touched.
  ActionDef def = TRY(defFromFile("api:" + std::string(mod), "", file));
  portOf<events::WebPort>()->noteMod(std::string(mod));
  const std::string name = def.Name;
  const bool on = file.Enabled;
  auto added = std::make_shared<const ActionDef>(std::move(def));
  std::string replacedFile;
  {
    std::unique_lock lock(store().mutex);
    // operator[] makes a null entry for a new name, hence the test of slot. Only a displaced file
    // action is noted; one from another mod or a plug-in is replaced without a notice.
    ActionPtr& slot = store().actions[lowerAscii(name)];
    if (slot && slot->Source == "file") replacedFile = slot->FileName;
    slot = added;
  }
  if (!replacedFile.empty()) noteTakenPlace(*added, replacedFile);
  addSwitches({{name, on}});
  return {};
}

// Removes a plug-in's action as well as a mod's, and does not trim the name. A file action that
// had been displaced is not restored here; it returns with the next replaceFileActions that brings
// it.
bool unregisterAPIAction(std::string_view name) {
  const std::string key = lowerAscii(name);
  std::unique_lock lock(store().mutex);
  auto it = store().actions.find(key);
  if (it == store().actions.end() || it->second->Source == "file") return false;
  store().actions.erase(it);
  return true;
}

void addPluginActions(std::string_view pluginID, std::string_view displayName, std::vector<ActionDef> actions) {
  std::vector<std::pair<std::string, bool>> names;
  std::vector<std::pair<ActionPtr, std::string>> taken;
  {
    // One lock spans the batch, so a reader sees it whole or not at all.
    std::unique_lock lock(store().mutex);
    for (ActionDef& a : actions) {
      a.Source = "plugin:" + std::string(pluginID);
      if (a.Category.empty()) a.Category = std::string(displayName);
      a.File.Name = a.Name;
      a.File.Description = a.Description;
      a.File.Enabled = true;
      names.emplace_back(a.Name, true);
      // The key has to be made before a is moved from.
      std::string key = lowerAscii(a.Name);
      auto added = std::make_shared<const ActionDef>(std::move(a));
      ActionPtr& slot = store().actions[key];
      if (slot && slot->Source == "file") taken.emplace_back(added, slot->FileName);
      slot = std::move(added);
    }
  }
  for (const auto& [taker, fileName] : taken) noteTakenPlace(*taker, fileName);
  addSwitches(names);
}

void removePluginActions(std::string_view pluginID) {
  const std::string source = "plugin:" + std::string(pluginID);
  std::unique_lock lock(store().mutex);
  // Compares the source, not the name: where a mod's action has since taken the slot, it stays.
  std::erase_if(store().actions, [&](const auto& entry) { return entry.second->Source == source; });
}

void replaceFileActions(std::map<std::string, ActionPtr> fileActions, std::map<std::string, std::string> errors) {
  std::vector<std::pair<ActionPtr, std::string>> taken;
  {
    std::unique_lock lock(store().mutex);
    // Carries the mod and plug-in actions over into the new map, displacing file actions of the
    // same name there. The keys of fileActions must be lower-cased like the registry's, or the
    // clash goes unseen and actionByName cannot find the action.
    for (const auto& [name, action] : store().actions) {
      if (action->Source == "file") continue;
      ActionPtr& slot = fileActions[name];
      if (slot) taken.emplace_back(action, slot->FileName);
      slot = action;
    }
    store().actions = std::move(fileActions);
    store().fileErrors = std::move(errors);
  }
  for (const auto& [taker, fileName] : taken) noteTakenPlace(*taker, fileName);
}

std::map<std::string, std::string> actionFileErrors() {
  std::shared_lock lock(store().mutex);
  return store().fileErrors;
}

}  // namespace corvane::actions
