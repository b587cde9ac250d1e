#pragma once
// What the companions need of the phone above them, which keeps the meetings' store and file: a port
// (program/base/port.h) that program/phone/for_companions.cpp implements.
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/fill.h"
#include "program/npcs/meetings.h"
#include "program/npcs/npc.h"

namespace corvane::companions {

struct PhonePort {
  static constexpr Fill kFiller = Fill::Phone;
  static constexpr std::string_view kName = "companions.PhonePort";
  virtual ~PhonePort() = default;

  // Runs a change on the meetings under the phone lock; when it changed something the store is saved and
  // the HUD woken. Any task with no lock of the companions held. Absent: nothing runs (without the phone
  // nobody arranges meetings).
  virtual void editMeetings(const npcs::MeetingChange& /*change*/) {}
  // Copies of the meetings in creation order. Any task. Absent: none.
  virtual std::vector<npcs::Meeting> meetingList() { return {}; }
  // Arranges a meeting with the player that starts now at the place (a place name; empty: where the
  // player is). Any task. Absent: the error that meetings wait for the phone.
  virtual Result<void> scheduleMeeting(const std::string& /*place*/, const npcs::NPC& /*npc*/) {
    return fail("meetings are not available in this build");
  }
};

}  // namespace corvane::companions
