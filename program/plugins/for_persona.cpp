/*
 * Passes the personas' question about a key straight on to the plug-in function of the same name,
 * keeping no state.
 */
#include "program/plugins/for_persona.h"

#include "program/plugins/plugin_drunk.h"

namespace corvane::plugins {
namespace {

class ForPersona final : public persona::PluginsPort {
 public:
  double drunkChatter(std::string_view key) override { return plugins::drunkChatter(key); }
};

}  // namespace

std::shared_ptr<persona::PluginsPort> forPersona() { return std::make_shared<ForPersona>(); }

}  // namespace corvane::plugins
