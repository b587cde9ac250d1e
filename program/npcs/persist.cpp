/*
 * Picks the records with a CVID out of the store, singly or as a sorted list, and turns a record's
 * police flag and group into a label.
 */
#include "program/npcs/persist.h"

#include <algorithm>

#include "program/npcs/npcstore.h"

namespace corvane::npcs {

bool isPersisted(std::string_view id) {
  if (id.empty() || id == "player") return false;
  std::lock_guard lock(storeMutex());
  const NPC* npc = lookup(id);
  return npc && !npc->CVID.empty();
}

std::vector<NPC> personas() {
  std::vector<NPC> out = npcsWhere([](const NPC& npc) { return !npc.CVID.empty() && !npc.Deceased; });
  // Stable, so records with equal CVIDs keep npcsWhere's order, newest LastSeen first.
  std::stable_sort(out.begin(), out.end(), [](const NPC& a, const NPC& b) { return a.CVID < b.CVID; });
  return out;
}

std::string gameLabel(const NPC& npc) {
  const std::string& group = npc.Group;
  // Tested first, so the flag wins over any group.
  if (npc.Police) return "Police Officer";
  if (group.find("SECURITY") != std::string::npos) return "Security Guard";
  if (group == "MEDIC") return "Paramedic";
  if (group == "FIREMAN") return "Firefighter";
  if (group.starts_with("GANG") || group.starts_with("AMBIENT_GANG")) return "Gang Member";
  return "Local";
}

}  // namespace corvane::npcs
