#pragma once
// What the companions need of the vehicles above them: a port (program/base/port.h) that
// program/vehicles/for_companions.cpp implements.
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/actions/vehicles_port.h"
#include "program/base/fill.h"
#include "program/link/command_catalogue.h"
#include "program/link/snapshot.h"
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

// A person at the wheel of their own car, brought near the player.
struct CarArrival {
  std::string Entity;  // the driver's entity id
  std::string How;     // "drives up in their own Karin Sultan"
};

// A road node: where it is and the heading its lane runs towards (degrees).
struct RoadSpot {
  double X = 0, Y = 0, Z = 0, H = 0;
};

// The game's map waypoint.
struct Waypoint {
  bool active = false;
  double x = 0, y = 0, z = 0;
};

struct VehiclesPort {
  static constexpr Fill kFiller = Fill::Vehicles;
  static constexpr std::string_view kName = "companions.VehiclesPort";
  virtual ~VehiclesPort() = default;

  // A visit of the person to the target ("player" or an entity id); a status text. Blocks while the
  // visitor is brought in: a task of the caller's own. Absent: the error that visits wait for the vehicles.
  virtual Result<std::string> startVisitFull(const std::string& /*target*/, bool /*urgent*/,
                                             const std::string& /*reason*/, const std::string& /*bring*/,
                                             const std::string& /*mode*/, const npcs::NPC& /*npc*/, bool /*hostile*/) {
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

  // Staging a cameo or a meet-up: the story director's pass on the shared pool, the plug-ins' stories, the
  // NPC meet-ups task; never on the line consumer, as they may wait for the game.
  // The person's own car near its ped of that snapshot, found or brought to a road (may wait for the
  // game). Absent: no car, "no car on record".
  virtual actions::OwnCar ownCarNearAt(const Snapshot& /*world*/, const npcs::NPC& /*npc*/, const Ped& /*ped*/) {
    return actions::OwnCar{"", "no car on record"};
  }
  // Brings the person in at the wheel of their own car, at least minimum metres from the player (blocks
  // for many requests). Absent: an error, nobody comes.
  virtual Result<CarArrival> spawnInCarMin(const Snapshot& /*world*/, double /*minimum*/, const npcs::NPC& /*npc*/) {
    return fail("bringing someone by car isn't available in this build (it waits for the vehicles)");
  }
  // The road node nearest to the point with its heading (up to 3 s); also where a friend is brought.
  // Absent: none.
  virtual std::optional<RoadSpot> roadSpot(double /*x*/, double /*y*/, double /*z*/) { return std::nullopt; }

  // Bringing a friend: an action's run, the phone's meetings task, the shared pool for a visit's or a
  // ride's company, and the job in which the friend arrives.
  // The point d metres behind the player. Absent: the player's own position.
  virtual Position spawnBehind(const Snapshot& world, double /*d*/) {
    return Position{world.PlayerState.X, world.PlayerState.Y, world.PlayerState.Z};
  }

  // Both in the car-follow job only.
  // The game's map waypoint (up to 3 s). Absent: none active.
  virtual Waypoint waypointNow() { return {}; }
  // The usable model key of the person's own car; empty for none. Absent: empty (any car counts as theirs).
  virtual std::string ownCarModel(const npcs::NPC& /*npc*/) { return {}; }

  // Both on the GoOver action's run.
  // The vehicle behind a "Cars around" label of the person (by store key). Absent: none.
  virtual std::optional<VehInfo> carByRef(const std::string& /*key*/, const std::string& /*ref*/) {
    return std::nullopt;
  }
  // The display name of a vehicle model. Absent: "a car".
  virtual std::string vehicleName(const std::string& /*modelKey*/) { return "a car"; }
};

}  // namespace corvane::companions
