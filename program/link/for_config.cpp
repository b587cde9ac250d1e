/*
 * Lets the configuration have the game-side settings sent again, by forwarding its port call to
 * the link's sendGameSettings.
 */
#include "program/link/for_config.h"

#include "program/link/commands.h"

namespace corvane::link {
namespace {

class ForConfig final : public config::LinkPort {
 public:
  void sendGameSettings() override { corvane::sendGameSettings(); }
};

}  // namespace

std::shared_ptr<config::LinkPort> forConfig() { return std::make_shared<ForConfig>(); }

}  // namespace corvane::link
