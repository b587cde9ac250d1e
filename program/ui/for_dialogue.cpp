/*
 * Sends both kinds of dialogue subtitle through showSubtitleV, with an empty last argument.
 */
#include "program/ui/for_dialogue.h"

#include "program/ui/subtitles.h"

namespace corvane::ui {
namespace {

class ForDialogue final : public dialogue::UiPort {
 public:
  void playerSubtitle(const std::string& name, const std::string& text) override {
    // The player's line carries no id and colour 0; an overhead line passes on the id and colour
    // it was given.
    showSubtitleV("", name, text, 0, "");
  }
  void overheadSubtitle(const std::string& id, const std::string& name, const std::string& text,
                        std::uint32_t colour) override {
    showSubtitleV(id, name, text, colour, "");
  }
};

}  // namespace

std::shared_ptr<dialogue::UiPort> forDialogue() { return std::make_shared<ForDialogue>(); }

}  // namespace corvane::ui
