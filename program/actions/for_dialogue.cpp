#include "program/actions/for_dialogue.h"

#include "program/actions/action_registry.h"
#include "program/actions/belongings/items.h"
#include "program/actions/gestures/emotefix.h"
#include "program/actions/gestures/emotes.h"
#include "program/actions/gestures/looks.h"
#include "program/actions/run_action.h"

namespace corvane::actions {
namespace {

class ForDialogue final : public dialogue::ActionsPort {
 public:
  // The reply pipeline holds only the names; an unknown name is left out of the list.
  std::string actionList(const std::vector<std::string>& names, const std::string& speaker) override {
    std::vector<ActionPtr> list;
    for (const auto& name : names)
      if (ActionPtr a = actionByName(name)) list.push_back(std::move(a));
    return actionListText(list, speaker);
  }
  void runAction(const SnapshotPtr& world, const std::string& action, const std::map<std::string, std::string>& params,
                 const npcs::NPC& person) override {
    actions::runAction(world, action, params, person);
  }
  std::optional<std::string> personCommand(const std::string& target, const std::string& text) override {
    return parseCommand(target, text);
  }
  std::string playerWearing() override { return actions::playerWearing(); }
  std::string wearingOf(const std::string& id) override { return actions::wearingOf(id); }
  void playEmote(const std::string& id, const std::string& who, const std::string& line, const std::string& query,
                 bool male, Duration hold) override {
    actions::playEmote(id, who, line, query, male, hold);
  }
  // The scenarios are not chosen per person yet: every follower's call takes the one best scenario.
  std::uint32_t bestPhoneScenario(const std::string&) override { return actions::bestPhoneScenario(); }
};

}  // namespace

std::shared_ptr<dialogue::ActionsPort> forDialogue() { return std::make_shared<ForDialogue>(); }

}  // namespace corvane::actions
