#pragma once
// What the triggers need of the personas above them, which write the people's character profiles: a port
// (program/base/port.h) that program/persona/for_events.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::events {

struct PersonaPort {
  static constexpr Fill kFiller = Fill::Persona;
  static constexpr std::string_view kName = "events.PersonaPort";
  virtual ~PersonaPort() = default;

  // Makes a new character profile for a person with guidance and, when that succeeds, the person's Bio;
  // a failure is dropped. May wait for the model: a trigger's response calls it on a task of its own.
  // Absent: nothing.
  virtual void updateBio(const std::string& /*id*/, const std::string& /*guidance*/) {}
};

}  // namespace corvane::events
