#pragma once
// What the scene descriptions and the screenshots need of the in-game UI above them, which owns the
// overlay window and the menu: a port (program/base/port.h) that program/ui/for_ai.cpp implements.
#include <cstdint>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::ai {

struct UiPort {
  static constexpr Fill kFiller = Fill::UI;
  static constexpr std::string_view kName = "ai.UiPort";
  virtual ~UiPort() = default;

  // The program's overlay window (may be in front of the game), left out of a screenshot. Called by the
  // scene task and wherever a screenshot is taken (the looks, the emote check, the people's vision).
  // Absent: none.
  virtual std::uintptr_t overlayWindow() { return 0; }
  // The program's in-game menu is open. Called by the scene task and the mod API's bus. Absent: false.
  virtual bool menuOpen() { return false; }
};

}  // namespace corvane::ai
