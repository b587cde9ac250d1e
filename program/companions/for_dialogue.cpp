/*
 * Hands the calls of the dialogue engine's port on to the companions' free functions, keeping no
 * state between calls. Text questions about companions, crew and groups pass the caller's snapshot
 * through by reference, so they answer for the world the caller is already looking at. The one
 * method with work of its own turns action names into records for the meet-ups' filter and turns
 * the surviving records back into names.
 */
#include "program/companions/for_dialogue.h"

#include "program/actions/action_def.h"
#include "program/companions/company/company.h"
#include "program/companions/meetups/meetups.h"
#include "program/companions/movement.h"
#include "program/companions/packages.h"
#include "program/companions/restoring/restoring.h"
#include "program/companions/together.h"

namespace corvane::companions {
namespace {

class ForDialogue final : public dialogue::CompanionsPort {
 public:
  // The typed line reaches the group without its source; the log keeps the text box's.
  bool sayToGroup(const std::string& text, const std::string& source) override {
    return companions::sayToGroup(text, source);
  }
  void getOutCommand(const std::string& addressee, const std::string& text) override {
    companions::getOutCommand(addressee, text);
  }
  std::string companionLines(const Snapshot& world, const std::string& speaker) override {
    return companionsText(world, speaker);
  }
  std::string crewTail(const Snapshot& world, const std::string& speaker) override { return crewText(world, speaker); }
  std::string groupTag(const Snapshot& world, const std::string& speaker, const Ped& person) override {
    return companions::groupTag(world, speaker, person);
  }
  // The meet-ups filter action records; the reply pipeline holds only the names.
  std::vector<std::string> actionsForTarget(const std::vector<std::string>& names, const std::string& speaker,
                                            const std::string& target) override {
    // With the names "A" and "B" in, and a filter that keeps only the second record, the result is
    // just "B"; the order is the one the filter returns.
    std::vector<actions::ActionPtr> list;
    list.reserve(names.size());
    for (const std::string& name : names) {
      // Only Name is filled in, so the filter sees the default in each other field. A filter rule
      // that reads another field would need it set here too.
      auto def = std::make_shared<actions::ActionDef>();
      def->Name = name;
      list.push_back(std::move(def));
    }
    std::vector<std::string> out;
    for (const actions::ActionPtr& a : companions::actionsForTarget(list, speaker, target)) out.push_back(a->Name);
    return out;
  }
  std::optional<SystemTime> togetherMark(const std::string& pair) override { return companions::togetherMark(pair); }
  std::string packageText(std::string_view id) override { return companions::packageText(id); }
  void applyTalkPackage(const std::string& person, const std::string& listener) override {
    companions::applyTalkPackage(person, listener);
  }
  bool justPlacedNear(const std::string& id) override { return companions::justPlacedNear(id); }
};

}  // namespace

std::shared_ptr<dialogue::CompanionsPort> forDialogue() { return std::make_shared<ForDialogue>(); }

}  // namespace corvane::companions
