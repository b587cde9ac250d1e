#pragma once
// What the actions need of the phone above them, which keeps the encounters and the errands: a port
// (program/base/port.h) that program/phone/for_actions.cpp implements. Called on an action's run, in the
// task of runAction's caller, or in a job that run started, with no lock of the actions held.
#include <string>
#include <string_view>

#include "program/base/clock.h"
#include "program/base/fill.h"
#include "program/npcs/npc.h"

namespace corvane::actions {

struct PhonePort {
  static constexpr Fill kFiller = Fill::Phone;
  static constexpr std::string_view kName = "actions.PhonePort";
  virtual ~PhonePort() = default;

  // Sends a companion off until the end time ("20", "9 PM") and watches for its return. Absent: nothing.
  virtual void localUntil(const std::string& /*endTime*/, const npcs::NPC& /*person*/) {}
  // Whether the player spoke to the person less than within ago. Absent: false.
  virtual bool playerAskedRecently(const std::string& /*id*/, Duration /*within*/) { return false; }
};

}  // namespace corvane::actions
