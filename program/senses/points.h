#pragma once
// Registration points through which the senses reach the areas built above them (companions, vehicles
// and visits): a part of the program, sensesPoints(). Each later area fills its points from its install
// step; until then a call answers what the comment says for "absent".
#include <string>
#include <string_view>

#include "program/base/hook.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::senses {

struct SensesPoints {
  // --- Companions ---
  // After the player was busted or wasted at (x, y): brings the persistent companions back once the
  // player has respawned elsewhere (waits on the game; called on a task of its own). Absent: nothing.
  Hook<void(const std::string& reason, double x, double y)> regroupAfterRespawn{Fill::Companions,
                                                                               "SensesPoints.regroupAfterRespawn"};

  // --- Vehicles and visits ---
  // Keeps the player's current ride from each new snapshot. Absent: nothing.
  Hook<void(const Snapshot& current)> notePlayerCar{Fill::Vehicles, "SensesPoints.notePlayerCar"};
  // Grants the one red-light remark of the current ride. Absent: true (without rides, the event's own
  // window alone keeps it from repeating).
  Hook<bool()> claimRedLight{Fill::Vehicles, "SensesPoints.claimRedLight", answers(true)};
  // Watches a person who just left the player's car (waits for seconds; called on a task of its own).
  // Absent: nothing.
  Hook<void(const std::string& id)> afterLeftPlayersCar{Fill::Vehicles, "SensesPoints.afterLeftPlayersCar"};
  // The person is the player's enemy by relation. Absent: false.
  Hook<bool(const npcs::NPC& npc)> hostileToPlayer{Fill::Vehicles, "SensesPoints.hostileToPlayer"};
  // A hostile visit of the person (by record key) to the player runs and has not failed. Absent: false.
  Hook<bool(const std::string& key)> hostileVisit{Fill::Vehicles, "SensesPoints.hostileVisit"};
};
SensesPoints& sensesPoints();

}  // namespace corvane::senses
