#include "program/actions/for_config.h"

#include "program/actions/builtins.h"
#include "program/actions/gestures/paired.h"

namespace corvane::actions {
namespace {

class ForConfig final : public config::ActionsPort {
 public:
  // The configuration's switches are made from the built-ins before any action file is read.
  std::vector<ActionDefault> actionRegistry() override {
    std::vector<ActionDefault> out;
    for (const ActionPtr& a : builtinActions()) out.push_back({a->Name, a->DefaultOn});
    return out;
  }
  std::string builtinPairedCatalog() override { return actions::builtinPairedCatalog(); }
  std::optional<std::string> mergePairedCatalog(std::string_view userText) override {
    return actions::mergePairedCatalog(userText);
  }
};

}  // namespace

std::shared_ptr<config::ActionsPort> forConfig() { return std::make_shared<ForConfig>(); }

}  // namespace corvane::actions
