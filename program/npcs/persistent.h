#pragma once
// Making a person a persistent character: the CVID, the re-key of every store that points at the old
// key, keeping the person's ped alive in the game, binding the record to a new ped, and the watch that
// notices when the game removed one.
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/signal.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

// The points of persistence (a part of the program).
struct PersistPoints {
  // A record moved from one store key to another ("old", "new"). Emitted once per move, after the store
  // lock is released and while the persistence lock is still held, so listeners see no other move in
  // between; they take their own locks only (never the store lock through withNPC is fine, never
  // persistNPC). Stores of higher areas (memories, relations, threads, dismissals...) join here.
  Signal<std::string, std::string> rekeyed;
};
PersistPoints& persistPoints();

inline constexpr std::string_view kProtectedError = "story characters and mission characters aren't made persistent";
inline constexpr std::string_view kNoSuchNPC = "no such NPC";

// While a record's move to newKey is being told to the stores that follow it (the rekeyed signal), the
// key it had; else empty. Lets a reader that already resolves to the new key find what has not moved yet.
std::string keyBeforeMove(std::string_view newKey);

// Makes the person named by who (entity id, store key or UUID) persistent; the new CVID, or the one it
// already has. Any thread; takes the persistence lock, the store lock and the chain lock in that order.
Result<std::string> persistNPC(std::string_view who, std::string_view reason);

// What the relation rule needs of a relationship that just changed.
struct RelationFacts {
  std::string Level;  // the level word ("friend", "close friend", ...)
  double Familiarity = 0;
  double Affinity = 0;
};
// The relation rule after a relationship between the store keys a and b changed; each persistNPC it
// decides on runs as a background task.
void considerPersistence(const std::string& a, const std::string& b, const RelationFacts& relation);

// Tells the game to keep the entity and releases the least recently seen beyond keep_alive_max.
void keepAlive(std::string_view entity);
// Binds the record stored under key to the game entity. Takes the store lock.
void linkEntity(std::string_view key, std::string_view entity);
// Hands the person stored under key to a new game entity that plays them from now on (a fresh copy of
// the same person). A record keyed by its old entity id moves to the new entity's id, since snapshots find
// such people by entity id, and every store that follows keys moves with it (the rekeyed signal); any
// other record is bound with linkEntity. The person's key afterwards, or empty when no record is stored
// under key. Any thread; takes the persistence lock, then the store lock.
std::string moveToEntity(std::string_view key, std::string_view entity);

// Every record with a CVID, the deceased included, by CVID in byte order.
std::vector<NPC> personasAll();

// One pass of the watch: asks the game about every persistent person missing from the snapshot and
// marks those it no longer has as despawned. Blocks up to 3 s per such person.
void watchPersonasOnce(std::stop_token stop = {});
// The watch: one pass every 15 s until stop.
void watchPersonas(std::stop_token stop);

}  // namespace corvane::npcs
