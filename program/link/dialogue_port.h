#pragma once
// What the game link needs of the dialogue above it, whose turn queue runs the player's speech turns: a
// port (program/base/port.h) that program/dialogue/for_link.cpp implements.
#include <string_view>

#include "program/base/fill.h"

namespace corvane::link {

struct DialoguePort {
  static constexpr Fill kFiller = Fill::Dialogue;
  static constexpr std::string_view kName = "link.DialoguePort";
  virtual ~DialoguePort() = default;

  // The count of player speech turns in progress. Any task: the gate before every model call asks it.
  // Absent: 0.
  virtual int playerTurns() { return 0; }
};

}  // namespace corvane::link
