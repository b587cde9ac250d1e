/*
 * Forwards the NPC store's requests to refresh the prompt label and show a number card to the UI
 * functions of the same names.
 */
#include "program/ui/for_npcs.h"

#include "program/ui/game_ui.h"
#include "program/ui/native_ui.h"

namespace corvane::ui {
namespace {

class ForNpcs final : public npcs::UiPort {
 public:
  void refreshPromptLabel() override { ui::refreshPromptLabel(); }
  void numberCard(const std::string& key, const std::string& name) override { ui::numberCard(key, name); }
};

}  // namespace

std::shared_ptr<npcs::UiPort> forNpcs() { return std::make_shared<ForNpcs>(); }

}  // namespace corvane::ui
