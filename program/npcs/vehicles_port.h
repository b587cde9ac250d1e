#pragma once
// What the NPC store needs of the vehicles above it, which own people's cars and count a companion's
// remarks about the driving: a port (program/base/port.h) that program/vehicles/for_npcs.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/base/jsonfields.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

struct VehiclesPort {
  static constexpr Fill kFiller = Fill::Vehicles;
  static constexpr std::string_view kName = "npcs.VehiclesPort";
  virtual ~VehiclesPort() = default;

  // A companion's line about driving. Called in the task that adds the line to the history (any task),
  // outside the store lock. Absent: nothing.
  virtual void countDriveNag(const std::string& /*id*/, const std::string& /*text*/) {}
  // An own car for a record about to be made persistent, as the record's car JSON, or null. Called in the
  // task that makes the record persistent or writes its biography. Absent: no car.
  virtual Json assignCar(const NPC& /*npc*/) { return nullptr; }
};

}  // namespace corvane::npcs
