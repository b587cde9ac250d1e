#pragma once
// What narration, ambient talk and the Game Master ask of the areas built above the dialogue engine (a
// part of the program, narrationPoints()). Each later area fills its points from its install step; until
// then a call answers what the comment says for "absent".
#include <cstdint>
#include <string>

#include "program/base/hook.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/npcs/npcstore.h"

namespace corvane::dialogue {

struct NarrationPoints {
  // Filled by the senses' combat state; the three below are called in a reaction's speech turn.
  // A person in an active fight state. Absent: false.
  Hook<bool(const std::string& id)> combatActive{Fill::Senses, "NarrationPoints.combatActive"};
  // A companion who takes part in the player's fight. Absent: false.
  Hook<bool(const std::string& id)> companionInFight{Fill::Senses, "NarrationPoints.companionInFight"};
  // A companion of the player. Absent: the person follows or guards the player by its record or the
  // snapshot.
  Hook<bool(const Snapshot& world, const std::string& id)> isCompanionID{
      Fill::Senses, "NarrationPoints.isCompanionID", [](const Snapshot& world, const std::string& id) {
        const Ped* p = world.ped(id);
        if (p && (p->Follower || p->Guard)) return true;
        npcs::NPC npc = npcs::npcSnapshot(id);
        return npc.Following || npc.Guard;
      }};
  // A person hurt right now (bleeding, limping, just hit). Called by the Game Master's followers task.
  // Absent: false.
  Hook<bool(const Ped& ped)> injuredNow{Fill::Senses, "NarrationPoints.injuredNow"};

  // Companions (filled by the companions area). A person a cameo placed near the player in the last four
  // minutes. Called by the Game Master's reactions task and in its scene turn. Absent: false.
  Hook<bool(const std::string& id)> justPlacedNear{Fill::Companions, "NarrationPoints.justPlacedNear"};
  // The person stops to talk to the other (the talk behaviour package). Called in the Game Master's scene
  // turn. Absent: nothing.
  Hook<void(const std::string& id, const std::string& other)> applyTalkPackage{Fill::Companions,
                                                                                "NarrationPoints.applyTalkPackage"};

  // Gestures (filled by the actions' emote fixes and phone scenarios). The phone scenario that fits the
  // person, 0 for none. Called by the Game Master's followers task. Absent: 0, and the caller takes the
  // game's usual phone call.
  Hook<std::uint32_t(const std::string& id)> bestPhoneScenario{Fill::Actions, "NarrationPoints.bestPhoneScenario"};
};
NarrationPoints& narrationPoints();

}  // namespace corvane::dialogue
