#pragma once
// What the personas need of the companions above them, which know who is out together: a port
// (program/base/port.h) that program/companions/for_persona.cpp implements.
#include <string_view>

#include "program/base/fill.h"

namespace corvane::persona {

struct CompanionsPort {
  static constexpr Fill kFiller = Fill::Companions;
  static constexpr std::string_view kName = "persona.CompanionsPort";
  virtual ~CompanionsPort() = default;

  // Whether two people are out together. Any task: the companions read it under the together lock.
  // Absent: false.
  virtual bool isTogether(std::string_view /*a*/, std::string_view /*b*/) { return false; }
};

}  // namespace corvane::persona
