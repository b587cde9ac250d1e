/*
 * Carries the senses' commands to act and tells them which action a person did last.
 */
#include "program/actions/for_senses.h"

#include "program/actions/act.h"
#include "program/actions/run_action.h"

namespace corvane::actions {
namespace {

class ForSenses final : public senses::ActionsPort {
 public:
  void act(link::ActVerb verb, const std::string& target, const std::string& arg, const npcs::NPC& person) override {
    actions::act(verb, target, arg, person);
  }
  std::optional<senses::DoneAction> lastDoneAction(const std::string& key) override {
    const std::vector<DoneAct> done = doneActsOf(key);
    // Tested first because back needs an element. Taking the last entry as the latest relies on
    // doneActsOf listing the oldest first.
    if (done.empty()) return std::nullopt;
    return senses::DoneAction{done.back().Name, done.back().At.at()};
  }
};

}  // namespace

std::shared_ptr<senses::ActionsPort> forSenses() { return std::make_shared<ForSenses>(); }

}  // namespace corvane::actions
