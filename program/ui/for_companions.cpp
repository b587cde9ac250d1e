/*
 * Passes the companions' port calls on to the in-game UI, which shows cards and stores answer
 * handlers.
 */
#include "program/ui/for_companions.h"

#include <utility>

#include "program/ui/game_ui.h"
#include "program/ui/notices.h"

namespace corvane::ui {
namespace {

class ForCompanions final : public companions::UiPort {
 public:
  bool guiOK() override { return ui::guiOK(); }
  std::string storeAnswer(std::function<void(int)> handler, Duration wait) override {
    // The handler arrived by value, so it is moved on rather than copied.
    return ui::storeAnswer(std::move(handler), wait);
  }
  void card(const std::string& title, const std::string& text, double seconds, const std::string& icon) override {
    // The icon goes through uiIcon first, while ForPhone's banner gets its picture from avatarFor.
    gameUI("card", title, text, {}, seconds, uiIcon(icon));
  }
};

}  // namespace

std::shared_ptr<companions::UiPort> forCompanions() { return std::make_shared<ForCompanions>(); }

}  // namespace corvane::ui
