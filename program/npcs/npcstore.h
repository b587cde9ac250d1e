#pragma once
// The NPC store: every known person's record in memory, reached by entity id, store key or UUID.
//
// One mutex, the store lock, guards both maps and every field of every record. It is not re-entrant:
// code running under it (a change given to withNPC, a test given to npcKeysWhere, npcsWhere or
// newestNPCWhere, a pick given to pickFromNPCs, the per-person steps of observeNPCs) calls no function
// here other than lookup and readRecordHeld, nor anything else that takes the store lock. Lock order:
// the persistence lock, then the store lock, then the save-chain lock. The memory and relation locks
// are taken only while the store lock is not held. Nothing waits on the network, the game or a file of
// the whole store while holding it.
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "program/npcs/npc.h"

namespace corvane {
struct Snapshot;
}

namespace corvane::npcs {

struct StoreMaps {
  std::unordered_map<std::string, std::shared_ptr<NPC>> records;  // store key -> record (owns them)
  std::unordered_map<std::string, std::string> ids;               // entity id -> store key
};

// The records a periodic pass looks for, so that the pass costs what it finds and not the store.
enum class Indexed {
  Companions,  // Following or Guard
  Kept,        // a CVID
  WithMeta,    // plug-in values in Meta
};

// The store lock and the maps it guards. Code elsewhere may take the lock for short scans or changes of
// the maps, under the rules above; it calls storeMaps under the lock and keeps no reference past it.
// The indexes cannot see what a caller does with the maps, so the next indexed visit walks the whole
// store again: frequent read-only scans use npcKeysWhere, npcsWhere, pickFromNPCs, readRecordHeld or
// readEveryRecordHeld.
std::mutex& storeMutex();
StoreMaps& storeMaps();

// The keys of the records changed since the last take, or every record: what a save fingerprints again
// (the others' texts are what the last save wrote). Every change goes through withNPC, the snapshot's
// refresh, a record made by getNPC, or lookupToChange and storeMaps, which count as a change of every
// record since nobody can tell what was done with them.
struct ChangedRecords {
  std::unordered_set<std::string> keys;
  bool all = true;
  bool has(const std::string& key) const { return all || keys.contains(key); }
};
// Takes the store lock. What is taken is no longer counted as changed; a save that then fails gives it
// back.
ChangedRecords takeChangedRecords();
void giveBackChangedRecords(ChangedRecords changed);

// The all-zero entity id; with "" and "player" it names the player.
inline constexpr std::string_view kPlayerEntity = "00000000000000000000000000000000";
bool isPlayerID(std::string_view id);

// The live record of an entity id, store key or UUID, or nullptr. The caller holds the store lock.
// Read only: a change goes through withNPC, or through lookupToChange or storeMaps.
const NPC* lookup(std::string_view id);
// As lookup, for a change of the record in place; as storeMaps, it makes the next indexed visit walk the
// whole store. The caller holds the store lock.
NPC* lookupToChange(std::string_view id);
// The record stored under exactly this key, read only, or nullptr. The caller holds the store lock.
const NPC* readRecordHeld(std::string_view key);
// How many records the store holds. The caller holds the store lock.
std::size_t recordCountHeld();

// As lookup, taking the lock; when nothing is known and the current snapshot holds a person with this
// entity id, that person's record is made and stored. The pointer stays valid after the lock is
// released, but its fields are read only under the store lock.
std::shared_ptr<const NPC> getNPC(std::string_view id);

namespace detail {
// For the templates below, which hand records on as const or reindex what they change. The caller holds
// the store lock.
const std::unordered_map<std::string, std::shared_ptr<NPC>>& recordsHeld();
std::pair<const std::string, std::shared_ptr<NPC>>* entryHeld(std::string_view id);
// The keys of one index, built anew from every record when storeMaps or lookupToChange was called since.
const std::unordered_set<std::string>& indexedKeysHeld(Indexed which);
// Brings the indexes in line with the record stored under key, or with its absence, after a change that
// did not go through storeMaps, and counts the record as changed.
void reindexHeld(const std::string& key);
// Takes the record stored under key out of the maps and the indexes, with its entity id when that names
// it; the record, for the caller to free once the lock is let go (a save dropping those it keeps no more).
std::shared_ptr<NPC> dropRecordHeld(const std::string& key);
// Reindexes key when it goes, also when a change throws halfway: what the change set so far stays set.
// The key is a copy: the change may have the maps handed out and the entry gone.
struct ReindexOnExit {
  std::string key;
  ~ReindexOnExit() { reindexHeld(key); }
};
}  // namespace detail

// How often an index visit had to walk the whole store; a test reads it. Takes the store lock.
std::size_t indexRebuilds();

// Calls read(key, record) for every record, as const; the caller holds the store lock. For scans that
// hold the lock for other reasons; unlike storeMaps, it leaves the indexes as they are.
template <class Read>
void readEveryRecordHeld(Read&& read) {
  for (const auto& [key, npc] : detail::recordsHeld()) read(key, static_cast<const NPC&>(*npc));
}

// Calls read(record) for each record of one index, as const; the caller holds the store lock.
template <class Read>
void readIndexedHeld(Indexed which, Read&& read) {
  const auto& records = detail::recordsHeld();
  for (const std::string& key : detail::indexedKeysHeld(which))
    if (auto it = records.find(key); it != records.end()) read(static_cast<const NPC&>(*it->second));
}

// Calls change(record) for each record of one index, in place, and reindexes it after; the caller holds
// the store lock. change may change the record but nothing else in the maps.
template <class Change>
void changeIndexedHeld(Indexed which, Change&& change) {
  // A copy of the keys: a record that change takes out of the index must not end the walk.
  const auto& index = detail::indexedKeysHeld(which);
  const std::vector<std::string> keys(index.begin(), index.end());
  const auto& records = detail::recordsHeld();
  for (const std::string& key : keys) {
    auto it = records.find(key);
    if (it == records.end()) continue;
    detail::ReindexOnExit reindex{key};
    change(*it->second);
  }
}

// A full copy of the record; for an unknown id an empty record with ID = id and Name "someone".
NPC npcSnapshot(std::string_view id);
// A copy of the person stored under exactly this key, else of the one this entity id, key or UUID names;
// none when nobody is known. The one lookup for routes and services handed a key or a UUID.
std::optional<NPC> personaOrNPC(std::string_view key);

// What read takes from the record under the store lock, or fallback when no record is found: for a
// field or two, where a whole copy (conversation, memories, biography) is not needed.
template <class Read, class T = std::invoke_result_t<Read&, const NPC&>>
T readNPC(std::string_view id, Read&& read, T fallback = T{}) {
  std::lock_guard lock(storeMutex());
  if (const NPC* npc = lookup(id)) return read(*npc);
  return fallback;
}

// Applies change to the record under the store lock; nothing when no record is found.
template <class Change>
void withNPC(std::string_view id, Change&& change) {
  std::lock_guard lock(storeMutex());
  auto* entry = detail::entryHeld(id);
  if (!entry) return;
  detail::ReindexOnExit reindex{entry->first};
  change(*entry->second);
}

// Copies of the records for which test holds, newest LastSeen first. test sees each record in place
// under the store lock, so a periodic pass that looks for a few people copies only those.
template <class Test>
std::vector<NPC> npcsWhere(Test&& test) {
  std::vector<NPC> out;
  {
    std::lock_guard lock(storeMutex());
    for (const auto& [key, npc] : detail::recordsHeld())
      if (test(static_cast<const NPC&>(*npc))) out.push_back(*npc);
  }
  std::stable_sort(out.begin(), out.end(), [](const NPC& a, const NPC& b) { return a.LastSeen > b.LastSeen; });
  return out;
}

// As npcsWhere, looking only at the records of one index.
template <class Test>
std::vector<NPC> indexedNPCsWhere(Indexed which, Test&& test) {
  std::vector<NPC> out;
  {
    std::lock_guard lock(storeMutex());
    readIndexedHeld(which, [&](const NPC& npc) {
      if (test(npc)) out.push_back(npc);
    });
  }
  std::stable_sort(out.begin(), out.end(), [](const NPC& a, const NPC& b) { return a.LastSeen > b.LastSeen; });
  return out;
}

// What pick takes from each record it answers a value for (pick returns a std::optional), newest
// LastSeen first as allNPCs. pick sees each record in place under the store lock, so a pass that needs a
// field or two of some people copies only those fields.
template <class Pick, class Picked = std::invoke_result_t<Pick&, const NPC&>>
std::vector<typename Picked::value_type> pickFromNPCs(Pick&& pick) {
  std::vector<std::pair<Time, typename Picked::value_type>> found;
  {
    std::lock_guard lock(storeMutex());
    for (const auto& [key, npc] : detail::recordsHeld())
      if (Picked p = pick(static_cast<const NPC&>(*npc))) found.emplace_back(npc->LastSeen, std::move(*p));
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<typename Picked::value_type> out;
  out.reserve(found.size());
  for (auto& [seen, p] : found) out.push_back(std::move(p));
  return out;
}

// A copy of the first record for which test holds in allNPCs' order (the newest LastSeen), or none; only
// that record is copied.
template <class Test>
std::optional<NPC> newestNPCWhere(Test&& test) {
  std::lock_guard lock(storeMutex());
  const NPC* best = nullptr;
  for (const auto& [key, npc] : detail::recordsHeld())
    if ((!best || npc->LastSeen > best->LastSeen) && test(static_cast<const NPC&>(*npc))) best = npc.get();
  if (!best) return std::nullopt;
  return *best;
}

// Copies of all records, newest LastSeen first. A copy of the whole store: a pass that looks for some
// people uses npcsWhere, pickFromNPCs or newestNPCWhere.
std::vector<NPC> allNPCs();
// The display name of an id: the player's name for the player's ids, else the record's Name (made on
// the spot for a person of the current snapshot), else "someone".
std::string npcName(std::string_view id);
// The player's name: the configured player_name, else the protagonist's first name, else "the player".
std::string playerName();
std::string npcKeyFor(std::string_view id);
bool npcDeceased(std::string_view id);
// (Key, or ID when the key is empty; ID) of every record whose Name is exactly name.
std::vector<std::pair<std::string, std::string>> npcsNamed(std::string_view name);
// Keys of the records for which test holds; test runs under the store lock.
template <class Test>
std::vector<std::string> npcKeysWhere(Test&& test) {
  std::vector<std::string> out;
  std::lock_guard lock(storeMutex());
  for (const auto& [key, npc] : detail::recordsHeld())
    if (test(static_cast<const NPC&>(*npc))) out.push_back(key);
  return out;
}

// Model keys match when either is empty or they are equal ignoring case and leading zeros.
bool sameModel(std::string_view a, std::string_view b);

// Refreshes the store from the people of one snapshot, seen at now. Called for every snapshot by the
// line consumer only. The game's follower and guard flags are copied into records whose following this
// program never changed (followManaged); for the others the record leads and the companions bring the
// game in line with it.
void observePeople(std::span<const PedFacts> people, const Time& now);
void observeNPCs(const Snapshot& snapshot);

// The facts of the person with this entity id in the current snapshot (human or not); empty when none.
std::optional<PedFacts> personInWorld(std::string_view id);

// The record's entity id when its ped is in the current snapshot; empty otherwise.
std::string pedIDInWorld(const NPC& npc);

// Whether talk with the ped of this entity id is urgent: the player shoots or fights, or that ped is in
// the current snapshot fighting, fleeing, shooting or hostile (relationship 4 or 5). False without a
// snapshot. Any task.
bool talkUrgent(std::string_view pedID);

}  // namespace corvane::npcs
