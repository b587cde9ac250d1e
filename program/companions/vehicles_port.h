#pragma once
// What the companions need of the vehicles above them: a port (program/base/port.h) that
// program/vehicles/for_companions.cpp implements.
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/base/fill.h"
#include "program/npcs/npc.h"
#include "program/npcs/visit_state.h"

namespace corvane::companions {

// What the game answers about an entity.
struct EntityFacts {
  bool Answered = false;  // an answer came in time
  bool Exists = false;
  double X = 0, Y = 0, Z = 0;
  std::string ModelKey;
  std::string Driver;
  bool InVehicle = false;
};

struct VehiclesPort {
  static constexpr Fill kFiller = Fill::Vehicles;
  static constexpr std::string_view kName = "companions.VehiclesPort";
  virtual ~VehiclesPort() = default;

  // A visit of the person to the target ("player" or an entity id); a status text. Blocks while the
  // visitor is brought in: a task of the caller's own. Absent: the error that visits wait for the vehicles.
  virtual Result<std::string> startVisitFull(const std::string& /*target*/, bool /*urgent*/,
                                             const std::string& /*reason*/, const std::string& /*bring*/,
                                             const std::string& /*mode*/, const npcs::NPC& /*npc*/,
                                             bool /*hostile*/) {
    return fail("visits are not available in this build");
  }
  // The person's (record key) running visit. Any task. Absent: none.
  virtual std::optional<npcs::VisitState> visitOf(const std::string& /*key*/) { return std::nullopt; }
  // Sends the person towards the point (run: not walking); how it goes. Any task. Absent: nothing is
  // sent, empty.
  virtual std::string travel(bool /*run*/, double /*x*/, double /*y*/, double /*z*/, const npcs::NPC& /*npc*/) {
    return {};
  }
  // Asks the game where the entity is; blocks up to 3 s, so never on the line consumer. Absent: no answer.
  virtual EntityFacts entityInfo(const std::string& /*id*/) { return {}; }
  // The interior at a point (1 and above: inside); asks the game, so in a detour's job or a local
  // interaction's check. Absent: 0, outdoors.
  virtual int interiorAt(double /*x*/, double /*y*/, double /*z*/) { return 0; }
};

}  // namespace corvane::companions
