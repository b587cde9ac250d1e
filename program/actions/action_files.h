#pragma once
// The action files: every action the model can choose is a YAML file in the folder "actions" of the
// program folder. At every start each built-in is written out as its default (actions/_defaults) and, unless
// the user edited it, as the user's copy; then every actions/*.yaml is read into the registry. A bad file
// never stops the others: its error is logged and kept for the dashboard. loadActions and reloadActions
// run on the caller's task (start-up, a dashboard request); two reloads at once each build their own
// map and the later swap wins.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/actions/action_def.h"

namespace corvane::actions {

// The two comment lines above the YAML of a default file, each ending in a line feed.
inline constexpr std::string_view kActionFileHeader =
    "# Corvane action (Glenmoor action format). Edit freely; delete the file to get the default back.\n"
    "# Executor types: builtin (a Corvane action), game (a Corvane.asi command), http (a mod's callback).\n";

std::filesystem::path actionsFolder();

// The default file record of a built-in: executor "builtin" under its name, its parameters and rules,
// one tag from the category, its event string, on as the built-in is by default, priority 5.
ActionFile builtinFile(const ActionDef& action);
// The text of a built-in's default file: the two comment lines and the YAML of builtinFile.
std::string builtinFileText(const ActionDef& action);
// The speaker entry, then one "dynamic" entry per member of the parameter hint (sorted by name).
std::vector<ParamMap> paramsToMapping(std::string_view params);
// The generated event string of a built-in ("{{ actor.name }} walked away").
std::string autoEvent(const ActionDef& action);
// The short past-tense phrase of an action ("ran away from the player"; "did: " and the name for others).
std::string actionPhrase(std::string_view name);

// Builds one action from a file record. Errors: "executor.command is required for game actions",
// "unknown executor.type %q", "no built-in action %q (executor.name)", "eligibility uses unknown decorator
// %q", and for an http executor whose URL is not on this PC, "executor.url must be on this PC ...".
Result<ActionDef> defFromFile(std::string_view source, std::string_view fileName, const ActionFile& file);

// Writes the default files and the user copies of the built-ins, retires the old BecomeBodyguard, then
// reloads. Problems are logged; a failed write is ignored.
void loadActions();
// Re-reads actions/*.yaml (name order; sub-folders are not read) into the registry, keeping the mod and
// plug-in actions; logs each file's error as "action file %s: %v".
void reloadActions();

}  // namespace corvane::actions
