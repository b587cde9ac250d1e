#pragma once
// What the event bus needs of the vehicles above it, which watch the GPS destination, who gets in and out
// of which car, and the driving on a ride: a port (program/base/port.h) that
// program/vehicles/for_events.cpp implements.
#include <optional>
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::events {

struct Destination {
  std::string Name;
  double X = 0, Y = 0;
  bool Set = false;
  double Z = 0;
};

struct VehiclesPort {
  static constexpr Fill kFiller = Fill::Vehicles;
  static constexpr std::string_view kName = "events.VehiclesPort";
  virtual ~VehiclesPort() = default;

  // Called by the line consumer, for each snapshot, so none may wait.
  // The GPS destination noted in the last 20 minutes. Absent: none.
  virtual std::optional<Destination> lastDest() { return std::nullopt; }
  // Who got out of a car of this model near (x, y) moments ago, when someone ("player" or an id) gets in
  // as its driver; empty when nobody. Absent: empty.
  virtual std::string csEnteredDriver(const std::string& /*who*/, const std::string& /*modelKey*/, double /*x*/,
                                      double /*y*/) {
    return {};
  }
  // Someone got out of a car of this model at (x, y), taken from them or not. Absent: nothing.
  virtual void csNoteExit(const std::string& /*who*/, const std::string& /*modelKey*/, bool /*taken*/, double /*x*/,
                          double /*y*/) {}
  // Whether the driver who got out owns the car as far as anyone can tell. Absent: false.
  virtual bool csLeftDriver(const std::string& /*who*/) { return false; }

  // Called on the records lane, as triggers are matched.
  // The driving was already complained about on this ride. Absent: false.
  virtual bool driveNagged() { return false; }
  // A red light was already mentioned on this ride. Absent: false.
  virtual bool redLightNagged() { return false; }
};

}  // namespace corvane::events
