#pragma once
// What the game link needs of the vehicles above it, the game-control side of driving and spawning: a
// port (program/base/port.h) that program/vehicles/for_link.cpp implements.
#include <string_view>

#include "program/base/fill.h"

namespace corvane {
struct Snapshot;
}

namespace corvane::link {

struct VehiclesPort {
  static constexpr Fill kFiller = Fill::Vehicles;
  static constexpr std::string_view kName = "link.VehiclesPort";
  virtual ~VehiclesPort() = default;

  // Each new snapshot before its people are fixed up and it is published, for the road trail. Called on
  // the line consumer, so it must not wait. Absent: nothing.
  virtual void roadTrail(const Snapshot& /*world*/) {}
  // Starts loading VeviVari in the background when wanted. Called in the task that sends the game
  // settings (the line consumer on the game's hello, a settings save, the mod bus), so it must not wait.
  // Absent: nothing.
  virtual void startVeviVariLoad() {}
};

}  // namespace corvane::link
