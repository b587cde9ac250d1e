#include "program/plugins/for_npcs.h"

#include "program/base/jobs.h"
#include "program/plugins/plugin_weapon.h"

namespace corvane::plugins {
namespace {

class ForNpcs final : public npcs::PluginsPort {
 public:
  // The check pauses and then waits for the game's answer: a job of its own, so the follower's other
  // steps never wait for it and shutdown ends the wait.
  void weaponCheck(const std::string& id) override {
    (void)startJob("weaponCheck", [id](std::stop_token stop) { plugins::weaponCheck(id, stop); });
  }
};

}  // namespace

std::shared_ptr<npcs::PluginsPort> forNpcs() { return std::make_shared<ForNpcs>(); }

}  // namespace corvane::plugins
