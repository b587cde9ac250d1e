/*
 * Forwards the vehicles' calls to the phone's encounter, meeting and texting functions, adding no
 * state or checks; the phone:: qualifiers keep same-named methods from calling themselves.
 */
#include "program/phone/for_vehicles.h"

#include "program/phone/encounters.h"
#include "program/phone/meetings.h"
#include "program/phone/texting.h"

namespace corvane::phone {
namespace {

class ForVehicles final : public vehicles::PhonePort {
 public:
  void encounterHow(const std::string& key, const std::string& how) override { phone::encounterHow(key, how); }
  std::vector<npcs::Meeting> meetingList() override { return meetingsInOrder(); }
  void setMeeting(std::int64_t id, const std::string& state, const std::string& note) override {
    phone::setMeeting(id, state, note);
  }
  std::string threadText(const std::string& key, int n) override { return phoneThreadText(key, n); }
  // The port has no action text, so the third argument is left empty and source moves to fourth
  // place.
  bool npcTexts(const std::string& key, const std::string& text, const std::string& source) override {
    return phone::npcTexts(key, text, "", source);
  }
};

}  // namespace

std::shared_ptr<vehicles::PhonePort> forVehicles() { return std::make_shared<ForVehicles>(); }

}  // namespace corvane::phone
