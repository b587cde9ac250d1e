#pragma once
// Registration points through which the NPC store reaches subsystems that are built on top of it
// (companions, cars, events, the in-game UI): a part of the program, npcPoints(). Each
// later subsystem fills its points from its install step; until then the store does what the comment
// says for "absent". Functions marked "under the store lock" are called with the store lock held and must
// not take it (no npcSnapshot, withNPC, getNPC, npcName, allNPCs, npcsWhere, saveNPCStore). The personas,
// the memory area and the voices answer through their ports (persona_port.h, memory_port.h, voice_port.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/hook.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

struct NpcPoints {
  // The living people within earshot of the player, the speaker excluded, nearest first, at most n.
  // Filled by the dialogue engine; absent: nobody. Called in a reply's task, on the shared pool (a name
  // heard) and by push-to-talk's transcription.
  Hook<std::vector<Ped>(const Snapshot& world, int n, std::string_view speaker)> earshot{Fill::Dialogue, "NpcPoints.earshot"};
};
NpcPoints& npcPoints();

}  // namespace corvane::npcs
