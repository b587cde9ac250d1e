#pragma once
// What the configuration needs of the game link above it, which tells the plug-in the game-side settings:
// a port (program/base/port.h) that program/link/for_config.cpp implements.
#include <string_view>

#include "program/base/fill.h"

namespace corvane::config {

struct LinkPort {
  static constexpr Fill kFiller = Fill::Link;
  static constexpr std::string_view kName = "config.LinkPort";
  virtual ~LinkPort() = default;

  // Re-sends the game-side settings to the plug-in; called after each updateConfig, on its task (any task:
  // routes, the settings page, the mod bus). Absent: nothing is sent.
  virtual void sendGameSettings() {}
};

}  // namespace corvane::config
