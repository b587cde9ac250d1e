/*
 * Gives the companions an implementation of their plugins port that passes each dirNote text
 * straight to inDirNote, keeping no state.
 */
#include "program/plugins/for_companions.h"

#include "program/plugins/plugin_intel.h"

namespace corvane::plugins {
namespace {

class ForCompanions final : public companions::PluginsPort {
 public:
  void dirNote(const std::string& text) override { inDirNote(text); }
};

}  // namespace

std::shared_ptr<companions::PluginsPort> forCompanions() { return std::make_shared<ForCompanions>(); }

}  // namespace corvane::plugins
