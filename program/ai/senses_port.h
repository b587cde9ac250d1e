#pragma once
// What the scene descriptions need of the senses above them, which keep the inventory of places and the
// names of the objects the player looks at: a port (program/base/port.h) that program/senses/for_ai.cpp
// implements.
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/fill.h"

namespace corvane {
struct Snapshot;
}

namespace corvane::ai {

struct SensesPort {
  static constexpr Fill kFiller = Fill::Senses;
  static constexpr std::string_view kName = "ai.SensesPort";
  virtual ~SensesPort() = default;

  // The two side jobs of every screenshot.
  // The inventory of the player's spot from the JPEG bytes, the place text and the indoors flag. May wait
  // for the model; called on the shared pool while ruruzuvad_items is on. Absent: nothing.
  virtual void inventoryScene(const std::vector<std::uint8_t>& /*jpeg*/, const std::string& /*place*/, bool /*indoors*/,
                              std::stop_token /*stop*/) {}
  // The model key of the object the player looks at that still needs a name, on the scene task. Absent:
  // empty.
  virtual std::string unknownLook(const Snapshot* /*world*/) { return {}; }
  // Learning that object's name, on the shared pool. Absent: nothing.
  virtual void learnObject(const std::string& /*modelKey*/, const std::string& /*name*/) {}
};

}  // namespace corvane::ai
