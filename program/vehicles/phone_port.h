#pragma once
// What the vehicles need of the phone above them: a port (program/base/port.h) that
// program/phone/for_vehicles.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::vehicles {

struct PhonePort {
  static constexpr Fill kFiller = Fill::Phone;
  static constexpr std::string_view kName = "vehicles.PhonePort";
  virtual ~PhonePort() = default;

  // Records how the next in-person encounter with the person (record key) came about ("visit", "ride").
  // Called by a visit's or a ride's job. Absent: nothing is recorded.
  virtual void encounterHow(const std::string& /*key*/, const std::string& /*how*/) {}
};

}  // namespace corvane::vehicles
