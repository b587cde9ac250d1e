#pragma once
// What the personas need of the senses above them, which follow the fights: a port (program/base/port.h)
// that program/senses/for_persona.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::persona {

struct SensesPort {
  static constexpr Fill kFiller = Fill::Senses;
  static constexpr std::string_view kName = "persona.SensesPort";
  virtual ~SensesPort() = default;

  // A person's combat note. Called in a reply's task, a reaction's speech turn and by the emotes on the
  // shared pool. Absent: empty.
  virtual std::string combatNote(std::string_view /*id*/) { return {}; }
};

}  // namespace corvane::persona
