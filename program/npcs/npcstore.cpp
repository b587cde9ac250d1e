#include "program/npcs/npcstore.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_set>

#include "common/joaat.h"
#include "program/npcs/follow_marks.h"
#include "program/npcs/groups.h"
#include "program/npcs/names.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/npcs/npclines.h"
#include "program/npcs/persona_port.h"

namespace corvane::npcs {
namespace {

// Whether the record belongs in an index.
bool belongs(Indexed which, const NPC& npc) {
  switch (which) {
    case Indexed::Companions: return npc.Following || npc.Guard;
    case Indexed::Kept: return !npc.CVID.empty();
    case Indexed::WithMeta: break;
  }
  return !npc.Meta.empty();
}

constexpr std::array kAllIndexes{Indexed::Companions, Indexed::Kept, Indexed::WithMeta};

}  // namespace

// The keys of the records each index holds, by Indexed. Outside the maps: a swap of the maps (a clear,
// a chain switch) goes through storeMaps and so leaves the indexes stale, never holding the other maps'
// keys.
struct StoreIndexes {
  static constexpr std::size_t kCount = 3;
  std::array<std::unordered_set<std::string>, kCount> keys;
  // Set by every hand-out of the maps or of a record to change in place: the indexes cannot tell what
  // was done with them, and the next visit of each walks the whole store. One flag each, so that a pass
  // pays for the field it looks at, not for all three.
  std::array<bool, kCount> stale{true, true, true};
  std::size_t rebuilds = 0;
  ChangedRecords changed;  // since the last save took them

  void markStale() {
    stale.fill(true);
    changed.all = true;
    changed.keys.clear();
  }
  void noteChanged(const std::string& key) {
    if (!changed.all) changed.keys.insert(key);
  }
};

// The NPC store of a program (a part).
struct NpcStore {
  std::mutex mutex;  // the store lock: guards maps, indexes and every field of every record in maps
  StoreMaps maps;
  StoreIndexes indexes;
  std::unordered_set<std::string> followSet;  // see follow_marks.h
};

namespace {

NpcStore& store() { return part<NpcStore>(); }
// The maps for the store's own code, which reindexes what it changes.
StoreMaps& maps() { return store().maps; }

bool looksLikeUUID(std::string_view id) { return id.size() == 36 && std::count(id.begin(), id.end(), '-') == 4; }

std::string_view withoutLeadingZeros(std::string_view s) {
  while (!s.empty() && s.front() == '0') s.remove_prefix(1);
  return s;
}

// One person of a snapshot; the store lock is held. managed: the ids and keys whose following this
// program changed (their record leads, the game's flags are brought in line with it).
void observeOne(const PedFacts& ped, const Time& now, const std::unordered_set<std::string>& managed) {
  std::string key = naturalKey(ped);
  if (auto it = maps().ids.find(ped.ID); it != maps().ids.end()) {
    const std::string& bound = it->second;
    if (bound.starts_with("cv:") || bound.starts_with("pc:")) {
      if (auto r = maps().records.find(bound);
          r != maps().records.end() && r->second->ID == ped.ID && sameModel(r->second->ModelKey, ped.MK))
        key = bound;
    }
  }
  auto rec = maps().records.find(key);
  if (rec != maps().records.end() && !rec->second->Persistent &&
      (rec->second->Model != ped.Model || rec->second->Male != ped.Male)) {
    maps().records.erase(rec);
    rec = maps().records.end();
  }
  if (rec == maps().records.end()) rec = maps().records.insert_or_assign(key, std::make_shared<NPC>(newNPC(ped))).first;
  if (auto it = maps().ids.find(ped.ID); it != maps().ids.end() && it->second != key) {
    if (auto old = maps().records.find(it->second); old != maps().records.end() && !old->second->Persistent) {
      const std::string oldKey = old->first;
      maps().records.erase(old);
      detail::reindexHeld(oldKey);
    }
  }
  maps().ids[ped.ID] = key;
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
  if (n.ModelName.empty() && !ped.MK.empty()) n.ModelName = portOf<PersonaPort>()->modelNameFor(ped.MK);
  if (ped.Pop != 0) n.PopType = ped.Pop;
  if (std::string t = portOf<PersonaPort>()->pedTypeText(n.ModelName, n.Male, n.Group, n.PopType); !t.empty())
    n.PedType = t;
  if (ped.Grp != 0) {
    auto grp = static_cast<std::uint32_t>(ped.Grp);
    n.Group = groupName(grp);
    n.Police = isPoliceGroup(grp);
  }
  checkGameName(n);
  portOf<PersonaPort>()->noteFirstSeen(n, ped);
  portOf<PersonaPort>()->fitToModel(n);
  const auto& setHere = followSetInStore();
  if (!managed.contains(ped.ID) && !managed.contains(key) && !managed.contains(n.UUID) && !setHere.contains(ped.ID) &&
      !setHere.contains(key) && !setHere.contains(n.UUID)) {
    n.Following = ped.Follower;
    n.Guard = ped.Guard;
  }
  detail::reindexHeld(key);
}

}  // namespace

std::unordered_set<std::string>& followSetInStore() { return store().followSet; }

std::mutex& storeMutex() { return store().mutex; }
StoreMaps& storeMaps() {
  store().indexes.markStale();
  return store().maps;
}

bool isPlayerID(std::string_view id) { return id.empty() || id == "player" || id == kPlayerEntity; }

namespace detail {

const std::unordered_map<std::string, std::shared_ptr<NPC>>& recordsHeld() { return maps().records; }

std::pair<const std::string, std::shared_ptr<NPC>>* entryHeld(std::string_view id) {
  std::string key(id);
  if (auto it = maps().ids.find(key); it != maps().ids.end())
    if (auto r = maps().records.find(it->second); r != maps().records.end()) return &*r;
  if (auto r = maps().records.find(key); r != maps().records.end()) return &*r;
  if (looksLikeUUID(id))
    for (auto& entry : maps().records)
      if (entry.second->UUID == id) return &entry;
  return nullptr;
}

void reindexHeld(const std::string& key) {
  StoreIndexes& indexes = store().indexes;
  indexes.noteChanged(key);
  auto it = maps().records.find(key);
  for (Indexed which : kAllIndexes) {
    const auto at = static_cast<std::size_t>(which);
    if (indexes.stale[at]) continue;  // built whole at its next visit
    if (it != maps().records.end() && belongs(which, *it->second)) indexes.keys[at].insert(key);
    else indexes.keys[at].erase(key);
  }
}

std::shared_ptr<NPC> dropRecordHeld(const std::string& key) {
  auto it = maps().records.find(key);
  if (it == maps().records.end()) return nullptr;
  std::shared_ptr<NPC> npc = std::move(it->second);
  if (!npc->ID.empty())
    if (auto id = maps().ids.find(npc->ID); id != maps().ids.end() && id->second == key) maps().ids.erase(id);
  maps().records.erase(it);
  reindexHeld(key);
  return npc;
}

const std::unordered_set<std::string>& indexedKeysHeld(Indexed which) {
  StoreIndexes& indexes = store().indexes;
  const auto at = static_cast<std::size_t>(which);
  auto& keys = indexes.keys[at];
  if (indexes.stale[at]) {
    keys.clear();
    for (const auto& [key, npc] : maps().records)
      if (belongs(which, *npc)) keys.insert(key);
    indexes.stale[at] = false;
    ++indexes.rebuilds;
  }
  return keys;
}

}  // namespace detail

const NPC* lookup(std::string_view id) {
  auto* entry = detail::entryHeld(id);
  return entry ? entry->second.get() : nullptr;
}

NPC* lookupToChange(std::string_view id) {
  auto* entry = detail::entryHeld(id);
  if (!entry) return nullptr;
  store().indexes.markStale();
  return entry->second.get();
}

const NPC* readRecordHeld(std::string_view key) {
  auto it = maps().records.find(std::string(key));
  return it == maps().records.end() ? nullptr : it->second.get();
}

std::size_t recordCountHeld() { return maps().records.size(); }

ChangedRecords takeChangedRecords() {
  std::lock_guard lock(storeMutex());
  ChangedRecords taken = std::move(store().indexes.changed);
  store().indexes.changed = ChangedRecords{.keys = {}, .all = false};
  return taken;
}

void giveBackChangedRecords(ChangedRecords changed) {
  std::lock_guard lock(storeMutex());
  ChangedRecords& now = store().indexes.changed;
  if (changed.all) now.all = true, now.keys.clear();
  else if (!now.all) now.keys.merge(changed.keys);
}

std::size_t indexRebuilds() {
  std::lock_guard lock(storeMutex());
  return store().indexes.rebuilds;
}

namespace {
std::shared_ptr<NPC> lookupShared(std::string_view id) {
  auto* entry = detail::entryHeld(id);
  return entry ? entry->second : nullptr;
}
}  // namespace

std::shared_ptr<const NPC> getNPC(std::string_view id) {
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
  maps().records[made->Key] = made;
  maps().ids[ped->ID] = made->Key;
  detail::reindexHeld(made->Key);
  return made;
}

NPC npcSnapshot(std::string_view id) {
  {
    std::lock_guard lock(storeMutex());
    if (const NPC* n = lookup(id)) return *n;
  }
  NPC unknown;
  unknown.ID = std::string(id);
  unknown.Name = "someone";
  return unknown;
}

std::optional<NPC> personaOrNPC(std::string_view key) {
  std::lock_guard lock(storeMutex());
  if (auto it = maps().records.find(std::string(key)); it != maps().records.end()) return *it->second;
  if (const NPC* found = lookup(key); found && !found->Key.empty()) return *found;
  return std::nullopt;
}

std::vector<NPC> allNPCs() {
  std::vector<NPC> out;
  {
    std::lock_guard lock(storeMutex());
    out.reserve(maps().records.size());
    for (const auto& [key, npc] : maps().records) out.push_back(*npc);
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
  const NPC* n = lookup(id);
  return n ? n->Key : std::string();
}

bool npcDeceased(std::string_view id) {
  std::lock_guard lock(storeMutex());
  const NPC* n = lookup(id);
  return n && n->Deceased;
}

std::vector<std::pair<std::string, std::string>> npcsNamed(std::string_view name) {
  std::vector<std::pair<std::string, std::string>> out;
  std::lock_guard lock(storeMutex());
  for (const auto& [key, npc] : maps().records)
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
