/*
 * Connects speech to the in-game UI: subtitles and status texts go out, while the picked voice and
 * the script's sound flag are read back at each call.
 */
#include "program/ui/for_speech.h"

#include "program/ui/game_apps.h"
#include "program/ui/native_ui.h"
#include "program/ui/subtitles.h"

namespace corvane::ui {
namespace {

class ForSpeech final : public speech::UiPort {
 public:
  void showSubtitle(const std::string& id, const std::string& name, const std::string& text, std::uint32_t colour,
                    const std::string& kind) override {
    showSubtitleV(id, name, text, colour, kind);
  }
  void subtitleUntil(std::chrono::milliseconds atLeast) override { ui::subtitleUntil(atLeast); }
  bool scriptPlaysSounds() override { return appsState().gameAudio.load(); }
  std::string voicePicked() override { return ui::voicePicked(); }
  void setStatus(const std::string& text, std::chrono::milliseconds lasts) override {
    // Milliseconds become seconds as a double, so 1500 gives 1.5; an integer division would lose
    // the half second.
    ui::setStatus(text, static_cast<double>(lasts.count()) / 1000.0);
  }
};

}  // namespace

std::shared_ptr<speech::UiPort> forSpeech() { return std::make_shared<ForSpeech>(); }

}  // namespace corvane::ui
