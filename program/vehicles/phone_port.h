#pragma once
// What the vehicles need of the phone above them: a port (program/base/port.h) that
// program/phone/for_vehicles.cpp implements.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/fill.h"
#include "program/npcs/meetings.h"

namespace corvane::vehicles {

struct PhonePort {
  static constexpr Fill kFiller = Fill::Phone;
  static constexpr std::string_view kName = "vehicles.PhonePort";
  virtual ~PhonePort() = default;

  // Records how the next in-person encounter with the person (record key) came about ("visit", "ride").
  // Called by a visit's or a ride's job. Absent: nothing is recorded.
  virtual void encounterHow(const std::string& /*key*/, const std::string& /*how*/) {}
  // Copies of the phone's meetings in creation order, for a visit that replaces one. Any task. Absent: none.
  virtual std::vector<npcs::Meeting> meetingList() { return {}; }
  // Sets a meeting's state and, when not empty, its note; saves. Any task. Absent: nothing.
  virtual void setMeeting(std::int64_t /*id*/, const std::string& /*state*/, const std::string& /*note*/) {}
  // The newest n messages of the person's text thread, for a visitor's or a driver's lines. Any task.
  // Absent: empty.
  virtual std::string threadText(const std::string& /*key*/, int /*n*/) { return {}; }
  // The person texts the player (source: who asked for it, "visit"); whether it was sent. A visit's job.
  // Absent: false, nothing is sent.
  virtual bool npcTexts(const std::string& /*key*/, const std::string& /*text*/, const std::string& /*source*/) {
    return false;
  }
};

}  // namespace corvane::vehicles
