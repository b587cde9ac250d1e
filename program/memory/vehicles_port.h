#pragma once
// What the memory needs of the vehicles above it, which know the car catalogue, who took which car and
// who follows the player in their own car: a port (program/base/port.h) that program/vehicles/for_memory.cpp
// implements.
#include <optional>
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::memory {

// A vehicle model's kind and tier in the car catalogue ("sports car", "super").
struct CarKind {
  std::string Kind, Tier;
};

struct VehiclesPort {
  static constexpr Fill kFiller = Fill::Vehicles;
  static constexpr std::string_view kName = "memory.VehiclesPort";
  virtual ~VehiclesPort() = default;

  // The note on the player's car, called in a reply's task.
  // The car catalogue's kind and tier of a vehicle model key. Absent: none.
  virtual std::optional<CarKind> carKindOf(const std::string& /*modelKey*/) { return std::nullopt; }
  // The player took the car they are in off someone just now. Absent: false.
  virtual bool playerTookCar() { return false; }

  // The companion (entity id or store key) follows the player in their own car. Called in a reply's task
  // and on the line consumer (the text box's options). Absent: false.
  virtual bool carFollowing(std::string_view /*id*/) { return false; }
};

}  // namespace corvane::memory
