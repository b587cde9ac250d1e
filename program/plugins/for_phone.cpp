/*
 * Searches a copy of the intel tasks for one under way whose person has the asked key, and answers
 * with its stage.
 */
#include "program/plugins/for_phone.h"

#include "program/npcs/npcstore.h"
#include "program/plugins/plugin_intel.h"

namespace corvane::plugins {
namespace {

class ForPhone final : public phone::PluginsPort {
 public:
  std::string storyErrandStage(const std::string& key) override {
    // The first match in list order wins; an empty string means none.
    for (const IntelTask& task : inTasksCopy())
      if (task.Stage == "going" || task.Stage == "returning" || task.Stage == "waiting")
        if (npcs::npcKeyFor(task.NPC) == key) return task.Stage;
    return std::string();
  }
};

}  // namespace

std::shared_ptr<phone::PluginsPort> forPhone() { return std::make_shared<ForPhone>(); }

}  // namespace corvane::plugins
