/*
 * Gives the dashboard the UI's status reports as Json, asked for afresh at each call, and lets it
 * wake the UI.
 */
#include "program/ui/for_web.h"

#include "program/ui/game_apps.h"
#include "program/ui/game_ui.h"
#include "program/ui/native_ui.h"
#include "program/ui/state.h"

namespace corvane::ui {
namespace {

class ForWeb final : public web::UiPort {
 public:
  Json nativeHUDStatus() override { return ui::nativeHUDStatus(); }
  Json nativeUIStatus() override { return ui::nativeUIStatus(); }
  Json appStatus() override { return ui::appStatus(); }
  // Ends in the same uiDirty as the configuration's wakeUI.
  void dashboardWake() override { uiDirty(); }
};

}  // namespace

std::shared_ptr<web::UiPort> forWeb() { return std::make_shared<ForWeb>(); }

}  // namespace corvane::ui
