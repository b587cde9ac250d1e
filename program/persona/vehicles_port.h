#pragma once
// What the personas need of the vehicles above them, which give people their cars: a port
// (program/base/port.h) that program/vehicles/for_persona.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/npcs/npc.h"

namespace corvane::persona {

struct VehiclesPort {
  static constexpr Fill kFiller = Fill::Vehicles;
  static constexpr std::string_view kName = "persona.VehiclesPort";
  virtual ~VehiclesPort() = default;

  // Gives a person without a car one. Called under the store lock, where a biography is written. Absent:
  // nothing.
  virtual void assignCar(npcs::NPC& /*npc*/) {}
  // The person's car in words, for the persona text; like assignCar it may run under the store lock.
  // Absent: empty.
  virtual std::string carText(const npcs::NPC& /*npc*/) { return {}; }
};

}  // namespace corvane::persona
