#pragma once
// The visits that carry the phone's plans out, which the phone still asks of the vehicles through points
// rather than plain calls (a part of the program, phonePoints()). The vehicles fill them from their install
// step; until then a call answers what the comment says for "absent". Every point may be called from any
// task with no lock of the phone held; the provider takes its own.
#include <optional>
#include <string>

#include "platform/error.h"
#include "program/base/hook.h"
#include "program/npcs/npc.h"
#include "program/npcs/visit_state.h"

namespace corvane::npcs {

struct PhonePoints {
  // A visit of the person to the target ("player" or an entity id); a status text. Filled by the
  // vehicles. Called by the phone's errand and meeting-visit jobs and its meetings task. Absent: the
  // error that visits wait for the vehicles.
  Hook<Result<std::string>(const std::string& target, bool urgent, const std::string& reason, const std::string& bring,
                           const std::string& mode, const NPC& npc, bool hostile)>
      startVisitFull{Fill::Vehicles, "PhonePoints.startVisitFull",
                     [](auto&&...) -> Result<std::string> { return fail("visits are not available in this build"); }};
  // The person's running visit. Filled by the vehicles. Called in a reply's task and by the phone's
  // meetings task. Absent: none.
  Hook<std::optional<VisitState>(const std::string& key)> visitOf{Fill::Vehicles, "PhonePoints.visitOf"};
};
PhonePoints& phonePoints();

}  // namespace corvane::npcs
