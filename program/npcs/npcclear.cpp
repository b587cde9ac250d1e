/*
 * Removal happens in one pass under the store lock; the release commands, the memory and relation
 * deletion and both saves follow once it is free, since saving takes that lock itself. The start
 * wipe only picks keys under the lock, then hands them to the same removal.
 */
#include "program/npcs/npcclear.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "program/config/config.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/link/commands.h"
#include "program/npcs/memory_port.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"

namespace corvane::npcs {

int clearNPCKeys(const std::vector<std::string>& keysOrUUIDs) {
  if (keysOrUUIDs.empty()) return 0;
  std::unordered_set<std::string> wanted(keysOrUUIDs.begin(), keysOrUUIDs.end());
  std::vector<std::string> deleted, release;
  std::vector<std::shared_ptr<NPC>> gone;  // destroyed after the lock is released
  {
    std::lock_guard lock(storeMutex());
    auto& maps = storeMaps();
    for (auto it = maps.records.begin(); it != maps.records.end();) {
      const NPC& n = *it->second;
      // A record without a UUID matches by key alone, so an empty string in the list does not
      // select every such record.
      bool named = wanted.contains(it->first) || (!n.UUID.empty() && wanted.contains(n.UUID));
      if (!named || n.Following || n.Guard) {
        ++it;
        continue;
      }
      if (!n.ID.empty()) {
        if (!n.CVID.empty()) release.push_back(n.ID);
        // The id may already lead to another record's key; that entry has to stay.
        if (auto id = maps.ids.find(n.ID); id != maps.ids.end() && id->second == it->first) maps.ids.erase(id);
      }
      // Store keys are collected even when the caller named a UUID, because memories and relations
      // are deleted by them.
      deleted.push_back(it->first);
      gone.push_back(std::move(it->second));
      it = maps.records.erase(it);
    }
  }
  if (deleted.empty()) return 0;
  for (const auto& id : release) sendCmd(cmd::act(ActVerb::Release, id, kPlayerEntity));
  portOf<MemoryPort>()->deleteMemoriesOf(deleted);
  portOf<MemoryPort>()->deleteRelationsOf(deleted);
  saveNPCStore();
  portOf<MemoryPort>()->saveRelations();
  return static_cast<int>(deleted.size());
}

double startWipeShare(std::string_view setting) {
  if (setting == "half") return 0.5;
  if (setting == "75") return 0.75;
  if (setting == "all") return 1;
  return 0;
}

void wipeOnStart() {
  std::string setting = C()->StartupNPCWipe;
  double share = startWipeShare(setting);
  if (share == 0) return;
  std::vector<std::pair<Time, std::string>> candidates;
  {
    std::lock_guard lock(storeMutex());
    for (const auto& [key, npc] : storeMaps().records)
      if (npc->CVID.empty() && !npc->Persistent && !npc->Following && !npc->Guard)
        candidates.emplace_back(npc->LastSeen, key);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Rounds to the nearest count, halves up: 5 candidates at 0.5 give 2.5, so 3 go; a single one at
  // 0.5 goes too.
  auto n = static_cast<std::size_t>(std::floor(static_cast<double>(candidates.size()) * share + 0.5));
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < n && i < candidates.size(); ++i) keys.push_back(candidates[i].second);
  // The lock was free in between, so someone who became a follower or guard since is kept and the
  // result can be below n.
  int wiped = clearNPCKeys(keys);
  logf("game start: {} of {} non-persistent people wiped ({})", wiped, static_cast<int>(candidates.size()), setting);
}

}  // namespace corvane::npcs
