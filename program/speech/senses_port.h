#pragma once
// What the speech needs of the senses above them, which hold the game's runtime tables and the history of
// who was knocked down: a port (program/base/port.h) that program/senses/for_speech.cpp implements.
#include <cstdint>
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/link/snapshot.h"

namespace corvane::speech {

struct SensesPort {
  static constexpr Fill kFiller = Fill::Senses;
  static constexpr std::string_view kName = "speech.SensesPort";
  virtual ~SensesPort() = default;

  // A radio station's name by hash, from the runtime tables. Called by the speech player and the game
  // lines' transcription. Absent: empty (an unknown station counts as on).
  virtual std::string stationName(std::int64_t /*station*/) { return {}; }

  // Whether a person is knocked out. Any task: the senses keep the ragdoll and knock-down history under
  // their own lock. Absent: down but not dead by the snapshot alone (the game's dying state), without
  // that history.
  virtual bool unconscious(const Ped& ped) { return !ped.Dead && ped.Down; }
};

}  // namespace corvane::speech
