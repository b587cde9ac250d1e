#pragma once
// The action registry: every action that can be offered to the model now, keyed by its lower-cased name,
// from the action files (source "file"), from mods (source "api:" + mod) and from the built-in plug-ins
// (source "plugin:" + id). The built-in actions reach it only through their files. One reader-writer lock
// guards the registry and the errors of the last reload of the files; it is held only while copying or
// swapping: no rule is evaluated, no template rendered and no action run under it. Any task.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/actions/action_def.h"

namespace corvane::actions {

// Every registered action, sorted by category, then name (byte order).
std::vector<ActionPtr> registeredActions();
// The action of that name, trimmed and compared in lower case; null when none.
ActionPtr actionByName(std::string_view name);
// False while "actions_enabled" is off; else the setting stored under exactly this name, else the
// registered action's file flag; false for an unknown name.
bool actionEnabled(std::string_view name);
// The actions the person (an entity id) may take now, in the order the model sees them: enabled, rules
// passing (a plug-in action's own test too), stable-sorted by the file's default priority, highest
// first. Empty when the person is not in the current snapshot, is the player or is dead.
std::vector<ActionPtr> eligibleFor(std::string_view actorID);
// One action's rules (and a plug-in action's own test) for one person, without the enabled check.
bool actionEligibleNow(const ActionDef& action, std::string_view actorID);
// The model-facing description for that person: rendered with the actor, npc and player objects when it
// holds "{" and renders without an error, else as it stands.
std::string renderDescription(const ActionDef& action, std::string_view actorID);
// The prompt list: "- `Name` PARAMS: {...} — description" per action, one a line, trimmed.
std::string actionListText(const std::vector<ActionPtr>& actions, std::string_view actorID);

// Registers a mod's action from its file (executor "http" when none is given), replacing any action of
// that name, and adds its switch to the configuration when there is none. defFromFile's errors. A mod's
// or plug-in's action that takes the place of a file's (here, in addPluginActions and at every reload)
// is logged and shown on the feed.
Result<void> registerAPIAction(std::string_view mod, ActionFile file);
// Removes the action of that name unless it is unknown or came from a file; whether it was removed.
bool unregisterAPIAction(std::string_view name);

// The built-in plug-ins' actions: added with source "plugin:" + id (category the display name when they
// have none, their file's name, description and enabled flag filled in), each gaining an enabled
// setting when the configuration has none; removed only when they came from that plug-in.
void addPluginActions(std::string_view pluginID, std::string_view displayName, std::vector<ActionDef> actions);
void removePluginActions(std::string_view pluginID);

// Puts a reload's file actions in place at once, keeping every mod and plug-in action (which wins over
// a file action of the same name), and the reload's errors by file name.
void replaceFileActions(std::map<std::string, ActionPtr> fileActions, std::map<std::string, std::string> errors);
// The errors of the last reload, by the action file's base name.
std::map<std::string, std::string> actionFileErrors();

}  // namespace corvane::actions
