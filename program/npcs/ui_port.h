#pragma once
// What the NPC store needs of the in-game UI above it, which draws the labels and cards that show
// people: a port (program/base/port.h) that program/ui/for_npcs.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::npcs {

struct UiPort {
  static constexpr Fill kFiller = Fill::UI;
  static constexpr std::string_view kName = "npcs.UiPort";
  virtual ~UiPort() = default;

  // Redraws the in-game labels that show names. Called on the shared pool. Absent: nothing.
  virtual void refreshPromptLabel() {}
  // The in-game card of a new persistent character (store key, name) who has given the player their
  // number; nothing when the player has not got it. Called on the shared pool as a new persistent
  // character is filled in. Absent: no card.
  virtual void numberCard(const std::string& /*key*/, const std::string& /*name*/) {}
};

}  // namespace corvane::npcs
