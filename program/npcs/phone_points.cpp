#include "program/npcs/phone_points.h"

#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"

namespace corvane::npcs {

PhonePoints& phonePoints() { return part<PhonePoints>(); }

std::optional<Place> placeNamedExactly(std::string_view name) {
  std::string wanted = lowerAscii(trimSpace(name));
  if (wanted.empty()) return std::nullopt;
  if (wanted == "me" || wanted == "you" || wanted == "here" || wanted == "player") {
    SnapshotPtr world = currentWorld();
    if (!world) return std::nullopt;
    Place here;
    here.X = world->PlayerState.X;
    here.Y = world->PlayerState.Y;
    here.Z = world->PlayerState.Z;
    here.Name = "where " + playerName() + " is";
    return here;
  }
  for (const Place& place : places())
    if (lowerAscii(place.Name) == wanted) return place;
  return std::nullopt;
}

bool hurtInWorld(const NPC& npc) {
  if (npc.Deceased) return true;
  SnapshotPtr world = currentWorld();
  if (!world || npc.ID.empty()) return false;
  for (const Ped& ped : world->Peds)
    if (ped.ID == npc.ID) return ped.Dead || ped.Down || ped.DS == 4 || (ped.HP >= 1 && ped.HP <= 149);
  return false;
}

bool sneakingUnseen() {
  SnapshotPtr world = currentWorld();
  return C()->Stealth && world && world->PlayerState.Stealth;
}

void sendAct(const std::string& verb, const std::string& target, const std::string& argument, const NPC& npc) {
  sendCmd({"ACT", verb, npc.ID, target.empty() ? kZeroId : std::string_view(target), argument});
}

bool sendPlace(const std::string& id, const std::string& point) {
  sendCmd({"ACT", "place", id, kZeroId, point});
  return true;
}

}  // namespace corvane::npcs
