/*
 * Passes the phone's notices, banners and cards on to the in-game UI and tells the phone whether a
 * conversation key is being viewed. The object keeps no state of its own.
 */
#include "program/ui/for_phone.h"

#include "program/ui/game_ui.h"
#include "program/ui/notices.h"
#include "program/ui/phone.h"

namespace corvane::ui {
namespace {

class ForPhone final : public phone::UiPort {
 public:
  bool phoneViewing(const std::string& key) override { return ui::phoneViewing(key); }
  void feedNotice(const std::string& key, const std::string& title, const std::string& text,
                  const std::string& kind) override {
    ui::feedNotice(key, title, text, kind);
  }
  void banner(const std::string& key, const std::string& title, int seconds) override {
    // A banner has a title but no text, and its picture is looked up from the key.
    gameUI("banner", title, "", {}, seconds, avatarFor(key));
  }
  void uiCard(const std::string& key, const std::string& title, const std::string& text) override {
    ui::uiCard(key, title, text);
  }
};

}  // namespace

std::shared_ptr<phone::UiPort> forPhone() { return std::make_shared<ForPhone>(); }

}  // namespace corvane::ui
