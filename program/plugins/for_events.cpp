#include "program/plugins/for_events.h"

#include "program/plugins/almanac.h"
#include "program/plugins/pluginhub.h"

namespace corvane::plugins {
namespace {

class ForEvents final : public events::PluginsPort {
 public:
  void seedPackTriggers() override { seedAlmanacTriggers(); }
  // Mods' fields (no built-in plug-in of that name) are always filled in.
  std::optional<bool> pluginEnabled(const std::string& plugin) override {
    if (!pluginByID(plugin)) return std::nullopt;
    return plugins::pluginEnabled(plugin);
  }
};

}  // namespace

std::shared_ptr<events::PluginsPort> forEvents() { return std::make_shared<ForEvents>(); }

}  // namespace corvane::plugins
