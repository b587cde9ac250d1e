#include "program/npcs/phone_points.h"

#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"

namespace corvane::npcs {

PhonePoints& phonePoints() { return part<PhonePoints>(); }

bool hurtInWorld(const NPC& npc) {
  if (npc.Deceased) return true;
  SnapshotPtr world = currentWorld();
  if (!world || npc.ID.empty()) return false;
  for (const Ped& ped : world->Peds)
    if (ped.ID == npc.ID) return ped.Dead || ped.Down || ped.DS > 3 || (ped.HP >= 1 && ped.HP <= 149);
  return false;
}

bool sneakingUnseen() {
  SnapshotPtr world = currentWorld();
  return C()->Stealth && world && world->PlayerState.Stealth;
}

bool sendPlace(const std::string& id, const std::string& point) {
  sendCmd(cmd::act(ActVerb::Place, id, kZeroId, point));
  return true;
}

}  // namespace corvane::npcs
