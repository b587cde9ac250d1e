/*
 * Gives a record its CVID, moves records to new store keys, binds them to game entities and marks
 * those whose ped is gone. persistNPC and moveToEntity can both change a key: each holds the
 * persistence lock from the switch to the last listener, changes the maps under the store lock,
 * then releases that lock before status tags and the rekeyed listeners follow. Until they have,
 * keyBeforeMove answers the old key. Enrichment, the event and the saves run in a background task
 * after persistNPC has let both locks go. considerPersistence feeds persistNPC from relationship
 * changes, and the watch takes despawned people out of the count that keepAlive limits.
 */
#include "program/npcs/persistent.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/gamedata/data.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/events_port.h"
#include "program/npcs/memory_port.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/npcs/statustags.h"
#include "program/npcs/vehicles_port.h"
#include "program/npcs/vision_look.h"
#include "program/sessionlog/doclog.h"

namespace corvane::npcs {
namespace {

// Serialises persistNPC: two triggers for one person must not both take a number.
struct PersistLock {
  std::mutex mutex;
};

bool isFriendLevel(std::string_view level) {
  return level == "friend" || level == "close friend" || level == "confidant";
}

// Points every other record's numbers and nicknames at the new key. The store lock is held.
void rekeyInRecords(const std::string& old, const std::string& now) {
  for (auto& [key, record] : storeMaps().records) {
    auto& numbers = record->Numbers;
    // Avoids listing the new key twice: [old, x, now] becomes [x, now], while [old, x] becomes
    // [now, x] with its place kept.
    bool hasNew = std::ranges::find(numbers, now) != numbers.end();
    for (auto it = numbers.begin(); it != numbers.end();) {
      if (*it != old) {
        ++it;
      } else if (hasNew) {
        it = numbers.erase(it);
      } else {
        *it = now;
        hasNew = true;
        ++it;
      }
    }
    auto nick = record->Nicknames.find(old);
    if (nick != record->Nicknames.end()) {
      // A nickname already kept under the new key is the newer one only when given later.
      auto existing = record->Nicknames.find(now);
      if (existing == record->Nicknames.end() || existing->second.Since.at() < nick->second.Since.at())
        record->Nicknames[now] = nick->second;
      // Erased only after the copy above, which reads from this entry.
      record->Nicknames.erase(old);
    }
  }
}

void sendAct(ActVerb verb, std::string_view entity) { sendCmd(cmd::act(verb, entity, kZeroId, "")); }

// Moves in flight, new key to old, from the store's switch until every listener of rekeyed has run.
struct MovingKeys {
  // Taken while the store lock is held when a move begins, so code holding this mutex must not ask
  // for the store lock.
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> from;
};

// linkEntity's steps; the store lock is held.
void bindHeld(std::string_view key, std::string_view entity) {
  auto& maps = storeMaps();
  auto found = maps.records.find(std::string(key));
  if (found == maps.records.end()) return;
  auto record = found->second;  // kept: erasing another record must not free this one
  // The previous entity id is forgotten only while it still leads to this key; another record may
  // have taken it over since.
  if (!record->ID.empty()) {
    auto id = maps.ids.find(record->ID);
    if (id != maps.ids.end() && id->second == key) maps.ids.erase(id);
  }
  auto other = maps.ids.find(std::string(entity));
  // A record without a CVID that held the entity is dropped. One with a CVID stays in the store,
  // and only the id stops leading to it.
  if (other != maps.ids.end() && other->second != key) {
    auto was = maps.records.find(other->second);
    if (was != maps.records.end() && was->second->CVID.empty()) maps.records.erase(was);
  }
  record->ID = std::string(entity);
  maps.ids[std::string(entity)] = std::string(key);
}

}  // namespace

PersistPoints& persistPoints() { return part<PersistPoints>(); }

// The map's transparent comparator lets find take the string_view without building a string.
std::string keyBeforeMove(std::string_view newKey) {
  auto& moving = part<MovingKeys>();
  std::lock_guard lock(moving.mutex);
  auto it = moving.from.find(newKey);
  return it == moving.from.end() ? std::string() : it->second;
}

Result<std::string> persistNPC(std::string_view who, std::string_view reason) {
  // The game's protected flag is on the ped: a key or UUID is checked through the entity it names.
  std::string entityOfWho;
  {
    std::lock_guard lock(storeMutex());
    if (const NPC* npc = lookup(who)) entityOfWho = npc->ID;
  }
  if (pedProtected(who) || (!entityOfWho.empty() && pedProtected(entityOfWho)))
    return std::unexpected(Error{std::string(kProtectedError)});

  std::string cvid, oldKey, newKey, entity;
  {
    // Held until the listeners have run and the chain state is saved, so a second trigger for the
    // same person waits here and then finds the CVID already set.
    std::lock_guard persistLock(part<PersistLock>().mutex);
    {
      std::lock_guard lock(storeMutex());
      NPC* npc = lookupToChange(who);
      if (!npc) return std::unexpected(Error{std::string(kNoSuchNPC)});
      if (!npc->CVID.empty()) return npc->CVID;
      if (!npc->ID.empty()) {
        // A different record bound to the same entity may already be persistent; its CVID is
        // returned so that one ped does not get two numbers.
        for (const auto& [key, other] : storeMaps().records)
          if (other.get() != npc && !other->CVID.empty() && other->ID == npc->ID) return other->CVID;
      }
      std::int64_t number = takeChainNumber();
      // Padded to at least four digits: 7 gives cv-0007, and 12345 gives cv-12345.
      cvid = fmt::format("cv-{:04d}", number);
      npc->CVID = cvid;
      npc->Persistent = true;
      npc->PersistedAt = timeNow();
      npc->PersistReason = std::string(reason);
      // A car already on the record is kept. assignCar gets a copy of the record, and only a
      // non-null answer is written back.
      if (npc->Car.is_null() && !npc->ModelName.empty()) {
        NPC copy = *npc;
        Json car = portOf<VehiclesPort>()->assignCar(copy);
        if (!car.is_null()) npc->Car = std::move(car);
      }
      npc->GameLabel = gameLabel(*npc);
      npc->PrevName = npc->Name;
      // Only a ped in the current snapshot fills these fields; otherwise they keep their values.
      // The coordinates are the ped's, but the interior flag is the player's.
      if (auto world = currentWorld()) {
        if (const Ped* ped = npc->ID.empty() ? nullptr : world->ped(npc->ID)) {
          npc->ModelKey = ped->MK;
          npc->LastPos = {ped->X, ped->Y, ped->Z};
          npc->MetAt = describeLocation(world->PlayerState.Interior != 0, ped->X, ped->Y);
        }
      }
      oldKey = npc->Key;
      // Equal keys mean that no move took place, which the check after the store lock tests. A
      // record with a PCHash keeps its key and takes that path.
      newKey = oldKey;
      entity = npc->ID;
      if (npc->PCHash.empty()) {
        auto& maps = storeMaps();
        // The record may be stored under its entity id while its Key field is still empty.
        std::string storedUnder = oldKey;
        if (!maps.records.contains(storedUnder)) {
          for (const auto& [key, record] : maps.records)
            if (record.get() == npc) storedUnder = key;
        }
        // Extracting the node renames the key without touching the record, so npc stays valid. For
        // cv-0007 the new key is cv:cv-0007.
        auto node = maps.records.extract(storedUnder);
        oldKey = storedUnder;
        newKey = "cv:" + cvid;
        npc->Key = newKey;
        if (!node.empty()) {
          node.key() = newKey;
          maps.records.insert(std::move(node));
        }
        // Without this the entity id would still lead to the old key, under which nothing is
        // stored any more.
        if (!entity.empty()) maps.ids[entity] = newKey;
        rekeyInRecords(oldKey, newKey);
        // Entered before the store lock is released, so whoever finds the record under its new key
        // can already ask keyBeforeMove for the old one.
        auto& moving = part<MovingKeys>();
        std::lock_guard movingLock(moving.mutex);
        moving.from[newKey] = oldKey;
      }
      if (C()->NewVoiceOnPersist) npc->FirstVoice.clear();
    }
    // The store lock is free again here, as the listeners may need it. The entry in MovingKeys
    // goes last, once they have all moved their data.
    if (newKey != oldKey) {
      rekeyStatusTags(oldKey, newKey);
      persistPoints().rekeyed.emit(oldKey, newKey);
      auto& moving = part<MovingKeys>();
      std::lock_guard movingLock(moving.mutex);
      moving.from.erase(newKey);
    }
    (void)saveChainState();
  }
  // Called with both locks released: keepAlive takes the store lock itself, and that lock is not
  // re-entrant.
  keepAlive(entity);
  logf("persistent NPC {} ({}): {}", cvid, npcName(newKey), reason);
  docWrite("persist", cvid + " " + std::string(reason));
  // The task owns copies of its strings because persistNPC may return before it runs. The event
  // reads the name after enrichPersona, and the saves come last.
  runInBackground("persisted", [cvid, newKey, entity, why = std::string(reason)](std::stop_token) {
    enrichPersona(newKey);
    portOf<EventsPort>()->emitEvent(Event{.Type = "npc_persisted",
                                          .Data = Json{{"cv_id", cvid}, {"reason", why}},
                                          .Originator = entity,
                                          .Target = "player",
                                          .Text = npcName(newKey) + " is now a persistent character (" + why + ")"});
    (void)saveNPCStore();
    portOf<MemoryPort>()->saveRelations();
  });
  return cvid;
}

void considerPersistence(const std::string& a, const std::string& b, const RelationFacts& relation) {
  // The rule is tried in both directions, since either side may be the one to become persistent
  // through the other.
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
    if (x == "player" || isPersisted(x)) continue;
    std::string reason;
    if (y == "player") {
      if (!C()->PersistFriends || !isFriendLevel(relation.Level)) continue;
      reason = "became " + playerName() + "'s " + relation.Level;
    } else {
      // Two people who both lack a CVID never qualify here: one side must already be persistent.
      if (!C()->PersistFriendsOfContacts || !isPersisted(y)) continue;
      // With AcquaintanceAt at 10, a Familiarity of 20 is enough and 19 is not; an Affinity of
      // exactly 0 passes.
      if (relation.Familiarity < 2 * C()->AcquaintanceAt || relation.Affinity < 0) continue;
      reason = "knows " + npcName(y) + " (" + relation.Level + ")";
    }
    // x refers to a pair that is gone once the loop ends, so the task captures a copy.
    runInBackground("persistNPC", [x, reason](std::stop_token) { (void)persistNPC(x, reason); });
  }
}

void keepAlive(std::string_view entity) {
  if (entity.empty()) return;
  sendAct(ActVerb::Keep, entity);
  std::int64_t max = C()->KeepAliveMax;
  // Zero or less means no limit: the entity is kept and nobody is released.
  if (max <= 0) return;
  // What the choice needs of the spawned persistent people, not their whole records.
  struct Held {
    std::string ID;
    Time LastSeen;
    bool Following = false;
  };
  std::vector<Held> candidates = pickFromNPCs([](const NPC& npc) {
    return !npc.CVID.empty() && !npc.ID.empty() && !npc.Despawned
               ? std::optional(Held{npc.ID, npc.LastSeen, npc.Following})
               : std::nullopt;
  });
  if (static_cast<std::int64_t>(candidates.size()) <= max) return;
  std::ranges::stable_sort(candidates, [](const Held& l, const Held& r) { return l.LastSeen.at() < r.LastSeen.at(); });
  // With 12 candidates and a limit of 10, the two least recently seen are considered. The entity
  // just kept and followers are passed over, with nobody released in their place.
  auto excess = static_cast<std::size_t>(static_cast<std::int64_t>(candidates.size()) - max);
  for (std::size_t i = 0; i < excess; ++i) {
    const Held& npc = candidates[i];
    if (npc.ID == entity || npc.Following) continue;
    sendAct(ActVerb::Release, npc.ID);
  }
}

void linkEntity(std::string_view key, std::string_view entity) {
  std::lock_guard lock(storeMutex());
  bindHeld(key, entity);
}

std::string moveToEntity(std::string_view key, std::string_view entity) {
  const std::string oldKey(key), newKey(entity);
  std::lock_guard persistLock(part<PersistLock>().mutex);
  {
    std::lock_guard lock(storeMutex());
    auto& maps = storeMaps();
    auto found = maps.records.find(oldKey);
    if (found == maps.records.end()) return "";
    const NPC& npc = *found->second;
    // Worked out by elimination, and before any binding: whatever has no mark of persistence, no
    // PCHash and no cv: or pc: prefix counts as keyed by its entity id.
    const bool keyedByEntity = !npc.Persistent && npc.CVID.empty() && npc.PCHash.empty() &&
                               !oldKey.starts_with("cv:") && !oldKey.starts_with("pc:");
    if (!keyedByEntity || newKey.empty() || newKey == oldKey) {
      // Here only the entity changes: a record under cv:cv-0007 keeps that key, and the new entity
      // id leads to it.
      bindHeld(oldKey, newKey);
      return oldKey;
    }
    bindHeld(oldKey, newKey);  // drops a passer-by record the new entity got from a snapshot meanwhile
    // bindHeld finds a rival only through the id map; this catches one stored under the new key
    // that no id led to.
    if (auto other = maps.records.find(newKey); other != maps.records.end() && other->second->CVID.empty())
      maps.records.erase(other);
    if (maps.records.contains(newKey)) return oldKey;  // a persistent record holds that key: bound, not moved
    // The node cannot be empty: oldKey was found above, and bindHeld erases only a record stored
    // under another key.
    auto node = maps.records.extract(oldKey);
    node.key() = newKey;
    node.mapped()->Key = newKey;
    maps.records.insert(std::move(node));
    // bindHeld pointed the entity at oldKey, which has just ceased to exist.
    maps.ids[newKey] = newKey;
    rekeyInRecords(oldKey, newKey);
    auto& moving = part<MovingKeys>();
    std::lock_guard movingLock(moving.mutex);
    moving.from[newKey] = oldKey;
  }
  // The store lock is released but the persistence lock is still held, so no other move can start
  // before the listeners finish.
  rekeyStatusTags(oldKey, newKey);
  persistPoints().rekeyed.emit(oldKey, newKey);
  auto& moving = part<MovingKeys>();
  std::lock_guard movingLock(moving.mutex);
  moving.from.erase(newKey);
  return newKey;
}

std::vector<NPC> personasAll() {
  std::vector<NPC> out = npcsWhere([](const NPC& npc) { return !npc.CVID.empty(); });
  // The order is by bytes, not by number: cv-10000 comes before cv-2000.
  std::ranges::stable_sort(out, [](const NPC& a, const NPC& b) { return a.CVID < b.CVID; });
  return out;
}

void watchPersonasOnce(std::stop_token stop) {
  auto world = currentWorld();
  if (!world || !isConnected()) return;
  // personas returns copies, so the store lock is not held while a request waits for the game.
  for (const NPC& npc : personas()) {
    if (stop.stop_requested()) return;
    // Nobody is asked about when unbound, already marked, or visible in the snapshot taken at the
    // start of the pass.
    if (npc.ID.empty() || npc.Despawned || world->ped(npc.ID)) continue;
    std::string entity = npc.ID;
    auto reply = request([&](std::string_view req) { return cmd::exists(req, entity); }, kReplyTimeout, stop);
    if (!reply) continue;  // unanswered: asked again next pass
    auto answer = parseReply<ExistsReply>(*reply);
    if (answer && answer->Exists) continue;  // an unreadable answer counts as gone
    // While set, the flag keeps the person out of later passes and out of keepAlive's candidates.
    withNPC(npc.Key, [](NPC& record) { record.Despawned = true; });
    logf("persistent NPC {} ({}) despawned", npc.CVID, npc.Name);
  }
}

void watchPersonas(std::stop_token stop) {
  while (clock().sleepFor(std::chrono::seconds(15), stop)) watchPersonasOnce(stop);
}

}  // namespace corvane::npcs
