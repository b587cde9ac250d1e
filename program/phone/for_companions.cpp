/*
 * Passes the companions' meeting requests on to the phone's meeting functions and keeps no state.
 */
#include "program/phone/for_companions.h"

#include "program/phone/meetings.h"
#include "program/phone/store.h"

namespace corvane::phone {
namespace {

class ForCompanions final : public companions::PhonePort {
 public:
  void editMeetings(const npcs::MeetingChange& change) override { phone::editMeetings(change); }
  std::vector<npcs::Meeting> meetingList() override { return meetingsInOrder(); }
  Result<void> scheduleMeeting(const std::string& place, const npcs::NPC& npc) override {
    auto m = phone::scheduleMeeting(place, npc);
    // The port reports only success or the error, so the meeting that was made is dropped here;
    // callers find it through meetingList.
    if (!m) return std::unexpected(m.error());
    return {};
  }
};

}  // namespace

std::shared_ptr<companions::PhonePort> forCompanions() { return std::make_shared<ForCompanions>(); }

}  // namespace corvane::phone
