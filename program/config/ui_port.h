#pragma once
// What the configuration needs of the in-game UI above it: the UI loop's wake. A port
// (program/base/port.h) that program/ui/for_config.cpp implements.
#include <string_view>

#include "program/base/fill.h"

namespace corvane::config {

struct UiPort {
  static constexpr Fill kFiller = Fill::UI;
  static constexpr std::string_view kName = "config.UiPort";
  virtual ~UiPort() = default;

  // Wakes the in-game UI loop without waiting; called after each updateConfig and by the phone's store,
  // the car menu and the translations, from any task. Absent: nothing.
  virtual void wakeUI() {}
};

}  // namespace corvane::config
