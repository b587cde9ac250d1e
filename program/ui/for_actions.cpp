/*
 * Passes the actions' port calls on to the in-game UI's own functions, converting the notice time
 * and the person's id on the way.
 */
#include "program/ui/for_actions.h"

#include "program/npcs/npcstore.h"
#include "program/ui/game_ui.h"
#include "program/ui/native_ui.h"
#include "program/ui/notices.h"

namespace corvane::ui {
namespace {

class ForActions final : public actions::UiPort {
 public:
  Time lastNoticeAt() override {
    SystemTime at = ui::lastNoticeAt();
    // A default SystemTime becomes a default Time instead of being converted as a real moment.
    return at == SystemTime{} ? Time() : Time(at);
  }
  void uiHintMsg(const std::string& text) override { ui::uiHintMsg(text); }
  std::string shortName(const std::string& id) override { return ui::shortName(id); }
  void feedNotice(const std::string& id, const std::string& title, const std::string& text,
                  const std::string& kind) override {
    // The port passes an id, so npcKeyFor turns it into the key first; ForPhone already receives a
    // key and skips this.
    ui::feedNotice(npcs::npcKeyFor(id), title, text, kind);
  }
};

}  // namespace

std::shared_ptr<actions::UiPort> forActions() { return std::make_shared<ForActions>(); }

}  // namespace corvane::ui
