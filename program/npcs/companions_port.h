#pragma once
// What the NPC store needs of the companions above it, which run the behaviour packages of followers and
// know who is seen out together: a port (program/base/port.h) that program/companions/for_npcs.cpp
// implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::npcs {

struct CompanionsPort {
  static constexpr Fill kFiller = Fill::Companions;
  static constexpr std::string_view kName = "npcs.CompanionsPort";
  virtual ~CompanionsPort() = default;

  // The behaviour packages when following starts or stops. Called on the records lane, in order.
  // Absent: nothing.
  virtual void companionPackages(const std::string& /*id*/, bool /*following*/, bool /*bodyguard*/) {}
  // Forgets who the person (entity id) was seen out together with, once it is found at work. Called where
  // a usual day is written: the shared pool and the dashboard's route. Absent: nothing.
  virtual void forgetTogether(const std::string& /*id*/) {}
};

}  // namespace corvane::npcs
