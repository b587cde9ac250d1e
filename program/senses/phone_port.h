#pragma once
// What the senses need of the phone above them: a port (program/base/port.h) that
// program/phone/for_senses.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::senses {

struct PhonePort {
  static constexpr Fill kFiller = Fill::Phone;
  static constexpr std::string_view kName = "senses.PhonePort";
  virtual ~PhonePort() = default;

  // A note in the person's text thread (a death of a contact). Any task. Absent: nothing.
  virtual void phoneNote(const std::string& /*key*/, const std::string& /*text*/) {}
};

}  // namespace corvane::senses
