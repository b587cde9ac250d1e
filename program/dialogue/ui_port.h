#pragma once
// What the dialogue engine needs of the in-game UI above it, which shows the subtitles: a port
// (program/base/port.h) that program/ui/for_dialogue.cpp implements.
#include <cstdint>
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::dialogue {

struct UiPort {
  static constexpr Fill kFiller = Fill::UI;
  static constexpr std::string_view kName = "dialogue.UiPort";
  virtual ~UiPort() = default;

  // The player's line as a subtitle. Called on the player's lines lane (also by the companions, for a
  // line said to the group). Absent: no subtitle.
  virtual void playerSubtitle(const std::string& /*name*/, const std::string& /*text*/) {}
  // An overhead subtitle over a person (id, name, text, colour as RRGGBBAA). Called by the line consumer,
  // for the game's speech messages. Absent: none.
  virtual void overheadSubtitle(const std::string& /*id*/, const std::string& /*name*/, const std::string& /*text*/,
                                std::uint32_t /*colour*/) {}
};

}  // namespace corvane::dialogue
