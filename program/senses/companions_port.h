#pragma once
// What the senses need of the companions above them: a port (program/base/port.h) that
// program/companions/for_senses.cpp implements.
#include <string>
#include <string_view>

#include "program/base/clock.h"
#include "program/base/fill.h"
#include "program/npcs/npc.h"
#include "program/senses/local_things.h"

namespace corvane::senses {

struct CompanionsPort {
  static constexpr Fill kFiller = Fill::Companions;
  static constexpr std::string_view kName = "senses.CompanionsPort";
  virtual ~CompanionsPort() = default;

  // After the player was busted or wasted at (x, y): brings the persistent companions back once the
  // player has respawned elsewhere (waits on the game; called in a job of its own). Absent: nothing.
  virtual void regroupAfterRespawn(const std::string& /*reason*/, double /*x*/, double /*y*/) {}

  // The three below serve the local interactions: called on an action's run and by the plug-ins' stories;
  // followerThingOK also by the companions' going over.
  // Takes the person off its behaviour package and marks it busy with an action for that long. Absent:
  // nothing.
  virtual void releaseForAction(const std::string& /*id*/, Duration /*length*/) {}
  // A companion leaves the formation for that long on a detour of that name. Absent: nothing.
  virtual void startDetour(const std::string& /*id*/, const std::string& /*name*/, Duration /*length*/) {}
  // Whether a companion may do a thing here (near the player, nothing like rummaging or begging). Absent:
  // true, every item stays.
  virtual bool followerThingOK(const LocalThing& /*thing*/, const npcs::NPC& /*npc*/) { return true; }
};

}  // namespace corvane::senses
