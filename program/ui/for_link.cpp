/*
 * Forwards the game link's notes to the in-game UI.
 */
#include "program/ui/for_link.h"

#include "program/ui/game_ui.h"

namespace corvane::ui {
namespace {

class ForLink final : public link::UiPort {
 public:
  // The ui:: prefix is needed, as a bare uiNote would find this method and call itself without
  // end.
  void uiNote(std::string_view kind, std::string_view title, std::string_view text) override {
    ui::uiNote(kind, title, text);
  }
};

}  // namespace

std::shared_ptr<link::UiPort> forLink() { return std::make_shared<ForLink>(); }

}  // namespace corvane::ui
