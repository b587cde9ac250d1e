/*
 * Answers the template catalogue's questions about actions by passing them on to the actions' own
 * functions; eligible actions cross the port as names only, in the order eligibleFor gives them.
 */
#include "program/actions/for_templates.h"

#include "program/actions/action_registry.h"
#include "program/actions/people.h"

namespace corvane::actions {
namespace {

class ForTemplates final : public templates::ActionsPort {
 public:
  // The actions:: prefix is needed here and below: the bare name would find this member first and
  // call itself.
  bool numberTalkOK(const npcs::NPC& npc) override { return actions::numberTalkOK(npc); }
  bool actionEnabled(const std::string& name) override { return actions::actionEnabled(name); }
  std::vector<std::string> eligibleActions(std::string_view id) override {
    const std::vector<ActionPtr> eligible = eligibleFor(id);
    std::vector<std::string> names;
    names.reserve(eligible.size());
    for (const ActionPtr& action : eligible) names.push_back(action->Name);
    return names;
  }
};

}  // namespace

std::shared_ptr<templates::ActionsPort> forTemplates() { return std::make_shared<ForTemplates>(); }

}  // namespace corvane::actions
