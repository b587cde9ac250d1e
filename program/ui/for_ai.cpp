/*
 * Answers the scene descriptions' questions about the overlay window and the menu from the UI's
 * current state.
 */
#include "program/ui/for_ai.h"

#include <mutex>

#include "program/ui/overlay.h"
#include "program/ui/state.h"

namespace corvane::ui {
namespace {

class ForAi final : public ai::UiPort {
 public:
  std::uintptr_t overlayWindow() override { return ui::overlayWindow(); }
  bool menuOpen() override {
    UiState& state = uiState();
    // The flag is copied out under the lock, so the answer may be outdated once the caller uses
    // it.
    std::lock_guard lock(state.mutex);
    return state.menuOpen;
  }
};

}  // namespace

std::shared_ptr<ai::UiPort> forAi() { return std::make_shared<ForAi>(); }

}  // namespace corvane::ui
