#pragma once
// What the template function catalogue, the dashboard and the in-game UI need of the phone above them,
// which keeps the player's contacts, their texts and the meetings agreed over the phone: a port
// (program/base/port.h) that program/phone/for_templates.cpp implements.
//
// Every function may be called from any task rendering a template or drawing a page, many at once, with
// no lock of ours held; the implementation takes its own locks and must not render a template while
// holding one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/fill.h"
#include "program/templates/catalogue_records.h"

namespace corvane::templates {

struct PhonePort {
  static constexpr Fill kFiller = Fill::Phone;
  static constexpr std::string_view kName = "templates.PhonePort";
  virtual ~PhonePort() = default;

  // The player's contacts, newest last text first. Absent: none.
  virtual std::vector<PhoneContact> phoneContacts() { return {}; }
  // The texts under a relation key, oldest first. Absent: none.
  virtual std::vector<PhoneMessage> textThread(const std::string& /*key*/) { return {}; }
  // The open meeting with the person of a relation key. Absent: none.
  virtual std::optional<PhoneMeeting> pendingMeeting(const std::string& /*key*/) { return std::nullopt; }
};

}  // namespace corvane::templates
