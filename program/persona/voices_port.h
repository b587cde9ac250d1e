#pragma once
// What the personas need of the voices above them, whose answer a person's age is: a port
// (program/base/port.h) that program/voices/for_persona.cpp implements.
#include <cstdint>
#include <string_view>

#include "program/base/fill.h"
#include "program/npcs/npc.h"

namespace corvane::persona {

struct VoicesPort {
  static constexpr Fill kFiller = Fill::Voices;
  static constexpr std::string_view kName = "persona.VoicesPort";
  virtual ~VoicesPort() = default;

  // A person's age in years, the voices' answer (never below 1). Any task, no persona lock held. Absent:
  // the stored age.
  virtual std::int64_t ageOf(const npcs::NPC& npc) { return npc.Age; }
};

}  // namespace corvane::persona
