#pragma once
// What the event bus and the areas that raise notices through it need of the in-game UI above them: a
// port (program/base/port.h) that program/ui/for_events.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::events {

// A notice in the game (the in-game UI's gameUI with no choices, no icon and no answer).
struct GameNotice {
  std::string Kind;
  std::string Title;
  std::string Text;
  int Seconds = 0;
};

struct UiPort {
  static constexpr Fill kFiller = Fill::UI;
  static constexpr std::string_view kName = "events.UiPort";
  virtual ~UiPort() = default;

  // A notice in the game. Called by the line consumer's detection, where it must not wait, and by the
  // areas that tell the player of a change (any task). Absent: nothing.
  virtual void gameUI(const GameNotice& /*notice*/) {}
  // A subtitle without speaker id (name, text), from a trigger's response. Absent: none shown.
  virtual void showSubtitle(const std::string& /*name*/, const std::string& /*text*/) {}
};

}  // namespace corvane::events
