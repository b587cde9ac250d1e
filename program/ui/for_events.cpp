/*
 * Unpacks the event bus's notices into gameUI calls and shows its subtitles through showSubtitleV,
 * with no id and colour 0.
 */
#include "program/ui/for_events.h"

#include "program/ui/game_ui.h"
#include "program/ui/subtitles.h"

namespace corvane::ui {
namespace {

class ForEvents final : public events::UiPort {
 public:
  void gameUI(const events::GameNotice& n) override { ui::gameUI(n.Kind, n.Title, n.Text, {}, n.Seconds, ""); }
  void showSubtitle(const std::string& name, const std::string& text) override { showSubtitleV("", name, text, 0, ""); }
};

}  // namespace

std::shared_ptr<events::UiPort> forEvents() { return std::make_shared<ForEvents>(); }

}  // namespace corvane::ui
