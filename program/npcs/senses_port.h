#pragma once
// What the NPC store needs of the senses above them, which know the named places of the map: a port
// (program/base/port.h) that program/senses/for_npcs.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::npcs {

struct SensesPort {
  static constexpr Fill kFiller = Fill::Senses;
  static constexpr std::string_view kName = "npcs.SensesPort";
  virtual ~SensesPort() = default;

  // "district area" of the nearest named place within 2,500 m of (x, y), else empty. Called as a new
  // record is made: on the line consumer, by the snapshot observer under the store lock (so it must not
  // take it), and by the store's other makers. Absent: empty (the default background mix).
  virtual std::string districtNear(double /*x*/, double /*y*/) { return {}; }
};

}  // namespace corvane::npcs
