#pragma once
// What the actions need of the vehicles above them: a port (program/base/port.h) that
// program/vehicles/for_actions.cpp implements.
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/base/fill.h"
#include "program/npcs/npc.h"

namespace corvane::actions {

struct VehiclesPort {
  static constexpr Fill kFiller = Fill::Vehicles;
  static constexpr std::string_view kName = "actions.VehiclesPort";
  virtual ~VehiclesPort() = default;

  // A visit of the person to the target ("player" or an entity id); a status text. Blocks while the
  // visitor is brought in: an action's own task. Absent: the error that visits wait for the vehicles.
  virtual Result<std::string> startVisitFull(const std::string& /*target*/, bool /*urgent*/,
                                             const std::string& /*reason*/, const std::string& /*bring*/,
                                             const std::string& /*mode*/, const npcs::NPC& /*npc*/,
                                             bool /*hostile*/) {
    return fail("visits are not available in this build");
  }
  // Sends the person towards the point (run: not walking); how it goes. An action's task. Absent:
  // nothing is sent, empty.
  virtual std::string travel(bool /*run*/, double /*x*/, double /*y*/, double /*z*/, const npcs::NPC& /*npc*/) {
    return {};
  }
};

}  // namespace corvane::actions
