#include "program/npcs/npcstore.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "common/joaat.h"
#include "program/npcs/follow_marks.h"
#include "program/npcs/groups.h"
#include "program/npcs/names.h"
#include "program/base/program.h"
#include "program/npcs/npc_points.h"
#include "program/npcs/npclines.h"

namespace corvane::npcs {
namespace {

}  // namespace

// The NPC store of a program (a part).
struct NpcStore {
  std::mutex mutex;  // the store lock: guards maps and every field of every record in it
  StoreMaps maps;
  std::unordered_set<std::string> followSet;  // see follow_marks.h
};

namespace {

NpcStore& store() { return part<NpcStore>(); }

bool looksLikeUUID(std::string_view id) {
  return id.size() == 36 && std::count(id.begin(), id.end(), '-') == 4;
}

std::string_view withoutLeadingZeros(std::string_view s) {
  while (!s.empty() && s.front() == '0') s.remove_prefix(1);
  return s;
}

// One person of a snapshot; the store lock is held. managed: the ids and keys whose following this
// program changed (their record leads, the game's flags are brought in line with it).
void observeOne(const PedFacts& ped, const Time& now, const std::unordered_set<std::string>& managed) {
  std::string key = naturalKey(ped);
  if (auto it = storeMaps().ids.find(ped.ID); it != storeMaps().ids.end()) {
    const std::string& bound = it->second;
    if (bound.starts_with("cv:") || bound.starts_with("pc:")) {
      if (auto r = storeMaps().records.find(bound);
          r != storeMaps().records.end() && r->second->ID == ped.ID && sameModel(r->second->ModelKey, ped.MK))
        key = bound;
    }
  }
  auto rec = storeMaps().records.find(key);
  if (rec != storeMaps().records.end() && !rec->second->Persistent &&
      (rec->second->Model != ped.Model || rec->second->Male != ped.Male)) {
    storeMaps().records.erase(rec);
    rec = storeMaps().records.end();
  }
  if (rec == storeMaps().records.end())
    rec = storeMaps().records.insert_or_assign(key, std::make_shared<NPC>(newNPC(ped))).first;
  if (auto it = storeMaps().ids.find(ped.ID); it != storeMaps().ids.end() && it->second != key) {
    if (auto old = storeMaps().records.find(it->second); old != storeMaps().records.end() && !old->second->Persistent)
      storeMaps().records.erase(old);
  }
  storeMaps().ids[ped.ID] = key;
  NPC& n = *rec->second;
  n.ID = ped.ID;
  n.LastSeen = now;
  if (!n.CVID.empty()) {
    n.Despawned = false;
    n.LastPos = {ped.X, ped.Y, ped.Z};
    if (n.ModelKey.empty()) n.ModelKey = ped.MK;
  }
  ensureIdentity(n);
  if (!ped.MK.empty() && n.ModelKey.empty()) n.ModelKey = ped.MK;
  if (n.ModelName.empty() && !ped.MK.empty()) n.ModelName = npcPoints().modelNameFor(ped.MK);
  if (ped.Pop != 0) n.PopType = ped.Pop;
  if (std::string t = npcPoints().pedTypeText(n.ModelName, n.Male, n.Group, n.PopType); !t.empty()) n.PedType = t;
  if (ped.Grp != 0) {
    auto grp = static_cast<std::uint32_t>(ped.Grp);
    n.Group = groupName(grp);
    n.Police = isPoliceGroup(grp);
  }
  checkGameName(n);
  npcPoints().noteFirstSeen(n, ped);
  npcPoints().fitToModel(n);
  const auto& setHere = followSetInStore();
  if (!managed.contains(ped.ID) && !managed.contains(key) && !managed.contains(n.UUID) && !setHere.contains(ped.ID) &&
      !setHere.contains(key) && !setHere.contains(n.UUID)) {
    n.Following = ped.Follower;
    n.Guard = ped.Guard;
  }
}

}  // namespace

NpcPoints& npcPoints() { return part<NpcPoints>(); }

std::unordered_set<std::string>& followSetInStore() { return store().followSet; }

std::mutex& storeMutex() { return store().mutex; }
StoreMaps& storeMaps() { return store().maps; }

bool isPlayerID(std::string_view id) { return id.empty() || id == "player" || id == kPlayerEntity; }

NPC* lookup(std::string_view id) {
  std::string key(id);
  if (auto it = storeMaps().ids.find(key); it != storeMaps().ids.end())
    if (auto r = storeMaps().records.find(it->second); r != storeMaps().records.end()) return r->second.get();
  if (auto r = storeMaps().records.find(key); r != storeMaps().records.end()) return r->second.get();
  if (looksLikeUUID(id))
    for (auto& [k, npc] : storeMaps().records)
      if (npc->UUID == id) return npc.get();
  return nullptr;
}

namespace {
std::shared_ptr<NPC> lookupShared(std::string_view id) {
  NPC* found = lookup(id);
  if (!found) return nullptr;
  // The maps own records through shared pointers; find the owner of this one.
  if (auto r = storeMaps().records.find(found->Key); r != storeMaps().records.end() && r->second.get() == found) return r->second;
  for (auto& [k, npc] : storeMaps().records)
    if (npc.get() == found) return npc;
  return nullptr;
}
}  // namespace

std::shared_ptr<NPC> getNPC(std::string_view id) {
  {
    std::lock_guard lock(storeMutex());
    if (auto found = lookupShared(id)) return found;
  }
  // The snapshot is read without the store lock; another task may make the record meanwhile.
  auto ped = personInWorld(id);
  if (!ped) return nullptr;
  std::lock_guard lock(storeMutex());
  if (auto found = lookupShared(id)) return found;
  auto made = std::make_shared<NPC>(newNPC(*ped));
  storeMaps().records[made->Key] = made;
  storeMaps().ids[ped->ID] = made->Key;
  return made;
}

NPC npcSnapshot(std::string_view id) {
  {
    std::lock_guard lock(storeMutex());
    if (NPC* n = lookup(id)) return *n;
  }
  NPC unknown;
  unknown.ID = std::string(id);
  unknown.Name = "someone";
  return unknown;
}

std::optional<NPC> personaOrNPC(std::string_view key) {
  std::lock_guard lock(storeMutex());
  if (auto it = storeMaps().records.find(std::string(key)); it != storeMaps().records.end()) return *it->second;
  if (NPC* found = lookup(key); found && !found->Key.empty()) return *found;
  return std::nullopt;
}

std::vector<NPC> allNPCs() {
  std::vector<NPC> out;
  {
    std::lock_guard lock(storeMutex());
    out.reserve(storeMaps().records.size());
    for (const auto& [key, npc] : storeMaps().records) out.push_back(*npc);
  }
  std::stable_sort(out.begin(), out.end(), [](const NPC& a, const NPC& b) { return a.LastSeen > b.LastSeen; });
  return out;
}

std::string npcName(std::string_view id) {
  if (isPlayerID(id)) return playerName();
  if (auto npc = getNPC(id)) {
    std::lock_guard lock(storeMutex());
    return npc->Name;
  }
  return "someone";
}

std::string npcKeyFor(std::string_view id) {
  std::lock_guard lock(storeMutex());
  NPC* n = lookup(id);
  return n ? n->Key : std::string();
}

bool npcDeceased(std::string_view id) {
  std::lock_guard lock(storeMutex());
  NPC* n = lookup(id);
  return n && n->Deceased;
}

std::vector<std::pair<std::string, std::string>> npcsNamed(std::string_view name) {
  std::vector<std::pair<std::string, std::string>> out;
  std::lock_guard lock(storeMutex());
  for (const auto& [key, npc] : storeMaps().records)
    if (npc->Name == name) out.emplace_back(npc->Key.empty() ? npc->ID : npc->Key, npc->ID);
  return out;
}

bool sameModel(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return true;
  a = withoutLeadingZeros(a);
  b = withoutLeadingZeros(b);
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void observePeople(std::span<const PedFacts> people, const Time& now) {
  const auto managed = followManaged();  // before the store lock: the follow lock is never held with it
  std::lock_guard lock(storeMutex());
  for (const auto& ped : people)
    if (ped.Human && !ped.ID.empty()) observeOne(ped, now, managed);
}

}  // namespace corvane::npcs
