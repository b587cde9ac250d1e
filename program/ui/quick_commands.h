#pragma once
// Quick commands on people from the HUD: the option row of the text box (for a person or the group)
// and the actions that the Manage pages run. Each list is built afresh from the current snapshot,
// record, relation and configuration; nothing is kept.
#include <string>
#include <string_view>
#include <vector>

#include "program/actions/action_def.h"
#include "program/ui/state.h"

namespace corvane::ui {

// The action's result text, or empty when a notice was shown while it ran (the caller's toast would
// repeat it).
std::string runActionQuiet(const actions::ActionDef& action, const SnapshotPtr& world, const actions::Params& params,
                           const npcs::NPC& record);
// Runs the registered action for the person as ordered by the player ("_forced"); empty when the
// action or the world is missing.
std::string runNamedAction(std::string_view name, const std::string& id);
// Restarts a companion's following: no own-car following, not waiting, no wait package, and the
// plug-in's follow repair.
void fixFollow(const std::string& id, const std::string& key);

struct QuickOption {
  std::string label;
  std::function<std::string()> run;  // the text to report; empty: the label and the person's name
  bool stay = false;
};
std::vector<QuickOption> quickOptions(const std::string& target);
std::vector<QuickOption> groupOptions();
std::vector<TextBoxOption> textBoxOptions(const std::string& target);
void runTextBoxOption(const std::string& target, int index);

std::string paceLabel(std::string_view pace);
std::string formLabel(std::string_view formation);

}  // namespace corvane::ui
