/*
 * Turns the configuration's wake call into uiDirty, the same call the dashboard's port makes.
 */
#include "program/ui/for_config.h"

#include "program/ui/state.h"

namespace corvane::ui {
namespace {

class ForConfig final : public config::UiPort {
 public:
  void wakeUI() override { uiDirty(); }
};

}  // namespace

std::shared_ptr<config::UiPort> forConfig() { return std::make_shared<ForConfig>(); }

}  // namespace corvane::ui
