// Where the store meets the world picture: the refresh from each snapshot, people of the current
// snapshot that have no record yet, and the player's name.
#include <vector>

#include "program/config/config.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/base/text.h"
#include "program/npcs/npcclear.h"
#include "program/npcs/npcstore.h"

namespace corvane::npcs {
namespace {

PedFacts factsOf(const Ped& p) {
  PedFacts f;
  f.ID = p.ID;
  f.X = p.X;
  f.Y = p.Y;
  f.Z = p.Z;
  f.Model = p.Model;
  f.Male = p.Male;
  f.Human = p.Human;
  f.Grp = p.Grp;
  f.PC = p.PC;
  f.Follower = p.Follower;
  f.Guard = p.Guard;
  f.MK = p.MK;
  f.Pop = p.Pop;
  f.Veh = p.Veh;
  f.Scnt = p.Scnt;
  f.Int = p.Int;
  return f;
}

}  // namespace

void observeNPCs(const Snapshot& snapshot) {
  std::vector<PedFacts> people;
  people.reserve(snapshot.Peds.size());
  for (const auto& p : snapshot.Peds)
    if (p.Human) people.push_back(factsOf(p));
  observePeople(people, timeNow());
}

std::optional<PedFacts> personInWorld(std::string_view id) {
  if (id.empty()) return std::nullopt;
  auto world = currentWorld();
  if (!world) return std::nullopt;
  const Ped* p = world->ped(id);
  if (!p) return std::nullopt;
  return factsOf(*p);
}

std::string pedIDInWorld(const NPC& npc) {
  auto world = currentWorld();
  return world && !npc.ID.empty() && world->ped(npc.ID) ? npc.ID : std::string();
}

bool talkUrgent(std::string_view pedID) {
  auto world = currentWorld();
  if (!world) return false;
  if (world->PlayerState.Shooting || world->PlayerState.Combat) return true;
  const Ped* p = pedID.empty() ? nullptr : world->ped(pedID);
  // Only 4 (dislikes) and 5 (hostile) count: 255 is the game's "no relationship", an ordinary passer-by.
  return p && (p->Combat || p->Flee || p->Shoot || p->Rel == 4 || p->Rel == 5);
}

std::string playerName() {
  if (auto configured = trimSpace(C()->PlayerName); !configured.empty()) return std::string(configured);
  if (auto world = currentWorld()) {
    auto pc = static_cast<std::uint32_t>(world->PlayerState.PC);
    if (pc == kJasonHash) return "Jason";
    if (pc == kLuciaHash) return "Lucia";
  }
  return "the player";
}

}  // namespace corvane::npcs
