#pragma once
// What the game link needs of the senses above it, which notice what happens to the people around the
// player: a port (program/base/port.h) that program/senses/for_link.cpp implements.
#include <string_view>

#include "program/base/clock.h"
#include "program/base/fill.h"

namespace corvane {
struct Ped;
}

namespace corvane::link {

struct SensesPort {
  static constexpr Fill kFiller = Fill::Senses;
  static constexpr std::string_view kName = "link.SensesPort";
  virtual ~SensesPort() = default;

  // Each person of a new snapshot with its receive time, for the ragdoll notes. Called on the line
  // consumer for each snapshot before it is published, so it must not wait. Absent: nothing.
  virtual void ragdoll(const Ped& /*person*/, SystemTime /*at*/) {}
};

}  // namespace corvane::link
