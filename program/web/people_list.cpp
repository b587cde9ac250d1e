/*
 * Turns the stored people into rows of ready JSON text and works out which rows differ from a
 * version handed out earlier. peopleRows copies a few fields of each record under the store lock,
 * then sorts, leaves out animals, and writes and hashes the rest without it. peopleTag folds the
 * row hashes into one tag. PeopleVersions keeps the hashes under such a tag, so since can answer
 * only for a tag that was given to remember before and has not been pushed out by newer ones.
 */
#include "program/web/people_list.h"

#include <algorithm>
#include <cmath>

#include "program/base/hash.h"
#include "program/base/jsonwriter.h"
#include "program/base/port.h"
#include "program/base/stored_text.h"
#include "program/link/snapshot.h"
#include "program/memory/dialogue_port.h"
#include "program/memory/relations.h"
#include "program/memory/voices_port.h"
#include "program/npcs/npcstore.h"
#include "program/templates/dialogue_port.h"
#include "program/web/entity_tag.h"

namespace corvane::web {
namespace {

// What the list shows of a record, copied under the store lock: a whole record's copy (its memories,
// history and biography) would cost many times the row.
struct Shown {
  std::string uuid, key, name, occupation, pedType, mood, cvID, id, modelName;
  StoredText phone, portrait, diedHow;
  bool following = false, guard = false, police = false, male = false, deceased = false, bio = false;
  std::size_t memories = 0;
  Time lastSeen, diedAt, firstSeen, lastTalk, persistedAt;
};

// The Held calls rely on the lock taken here. It is let go on return, so the caller's sorting and
// its lookups of ages and relations do not hold up the store.
std::vector<Shown> shownRecords() {
  std::vector<Shown> out;
  std::lock_guard lock(npcs::storeMutex());
  out.reserve(npcs::recordCountHeld());
  npcs::readEveryRecordHeld([&](const std::string&, const npcs::NPC& p) {
    // Filled by position: the order must match the members of Shown. Many neighbours share a type,
    // so two swapped values would still compile.
    out.push_back(
        Shown{p.UUID,      p.Key,       p.Name,       p.Occupation,          p.PedType,         p.Mood,      p.CVID,
              p.ID,        p.ModelName, p.Phone,      p.Appearance.Portrait, p.DiedHow,         p.Following, p.Guard,
              p.Police,    p.Male,      p.Deceased,   p.Bio.has_value(),     p.Memories.size(), p.LastSeen,  p.DiedAt,
              p.FirstSeen, p.LastTalk,  p.PersistedAt});
  });
  return out;
}

}  // namespace

std::vector<PeopleRow> peopleRows() {
  auto shown = shownRecords();
  // Newest seen first; the key breaks ties, so that the same people always list in the same order.
  std::ranges::sort(shown, [](const Shown& a, const Shown& b) {
    return a.lastSeen != b.lastSeen ? a.lastSeen > b.lastSeen : a.key < b.key;
  });
  // One snapshot serves the whole list, so all distances are measured from the same player
  // position.
  auto world = currentWorld();
  std::vector<PeopleRow> rows;
  rows.reserve(shown.size());
  for (const auto& p : shown) {
    if (portOf<memory::DialoguePort>()->isAnimalModel(p.modelName)) continue;
    Json j = Json::object();
    j["uuid"] = p.uuid;
    j["key"] = p.key;
    j["name"] = p.name;
    j["occupation"] = p.occupation;
    j["ped_type"] = p.pedType;
    j["mood"] = p.mood;
    j["phone"] = p.phone;
    j["persistent"] = !p.cvID.empty();
    j["cv_id"] = p.cvID;
    j["following"] = p.following;
    j["guard"] = p.guard;
    j["police"] = p.police;
    j["male"] = p.male;
    j["deceased"] = p.deceased;
    j["bio"] = p.bio;
    j["age"] = portOf<memory::VoicesPort>()->ageOf(p.key);
    j["memories"] = p.memories;
    j["portrait"] = p.portrait;
    j["contact"] = memory::getRelation(p.key, "player").Contact;
    j["died_how"] = p.diedHow;
    j["died_at"] = p.diedAt;
    j["first_seen"] = p.firstSeen;
    j["last_talk"] = p.lastTalk;
    j["persisted_at"] = p.persistedAt;
    // The key has to be written first and last_seen next: the joining step below drops everything
    // up to the first comma.
    Json seen = Json::object();
    seen["key"] = p.key;
    seen["last_seen"] = p.lastSeen;
    // Without a snapshot, an id or a matching ped, distance and state are left out rather than
    // sent as null.
    if (const Ped* ped = world && !p.id.empty() ? world->ped(p.id) : nullptr) {
      const auto& pl = world->PlayerState;
      double distance = std::sqrt((ped->X - pl.X) * (ped->X - pl.X) + (ped->Y - pl.Y) * (ped->Y - pl.Y) +
                                  (ped->Z - pl.Z) * (ped->Z - pl.Z));
      // To the centimetre: sent again for each person around the player at every poll while the game runs.
      seen["distance"] = std::round(distance * 100) / 100;
      seen["state"] = portOf<templates::DialoguePort>()->pedState(*ped);
    }
    PeopleRow row;
    row.key = p.key;
    JsonWriter(row.text, JsonStyle{.escapeHtml = true}).tree(j);
    JsonWriter(row.seen, JsonStyle{.escapeHtml = true}).tree(seen);
    // Both hashes are taken before the two texts are joined. Hashed afterwards, the text would
    // include the distance, and a person who merely moved would count as changed.
    row.hash = fnv1a64(row.text);
    row.seenHash = fnv1a64(row.seen);
    // The whole row: the other fields, then those of seen but its key.
    std::string_view rest(row.seen);
    // For example, {"key":"k1","last_seen":T} leaves "last_seen":T}. The closing brace of the text
    // becomes a comma, and the brace at the end of the rest closes the joined object.
    rest.remove_prefix(rest.find(',') + 1);
    row.text.back() = ',';
    row.text += rest;
    rows.push_back(std::move(row));
  }
  return rows;
}

// The row count starts the chain, so an empty list has a tag too. Each hash is mixed into the one
// before, which makes the order of rows count.
std::string peopleTag(const std::vector<PeopleRow>& rows) {
  std::uint64_t h = fnv1a64(std::to_string(rows.size()));
  for (const auto& row : rows) {
    h = fnv1a64(std::string_view(reinterpret_cast<const char*>(&row.hash), sizeof row.hash), h);
    h = fnv1a64(std::string_view(reinterpret_cast<const char*>(&row.seenHash), sizeof row.seenHash), h);
  }
  return entityTag("p", h);
}

void PeopleVersions::remember(const std::string& tag, const std::vector<PeopleRow>& rows) {
  {
    std::lock_guard lock(mutex_);
    // This early look spares the copying and sorting below, which run without the lock, when the
    // tag is already held.
    if (std::ranges::any_of(versions_, [&](const Version& v) { return v.tag == tag; })) return;
  }
  Version v{tag, {}};
  v.rows.reserve(rows.size());
  for (const auto& row : rows) v.rows.push_back({row.key, row.hash, row.seenHash});
  // since finds a key here by binary search, so the order is required.
  std::ranges::sort(v.rows, {}, &Kept::key);
  std::lock_guard lock(mutex_);
  // Another thread may have stored the same tag while the lock was free. Beyond kept_ versions the
  // oldest goes first: with 4 kept, a fifth tag drops the first.
  if (std::ranges::any_of(versions_, [&](const Version& old) { return old.tag == tag; })) return;
  versions_.push_back(std::move(v));
  while (versions_.size() > kept_) versions_.pop_front();
}

// The result points into rows, so the caller must keep that vector alive and unaltered while using
// it.
std::optional<PeopleChanges> PeopleVersions::since(std::string_view tag, const std::vector<PeopleRow>& rows) const {
  std::lock_guard lock(mutex_);
  auto old = std::ranges::find_if(versions_, [&](const Version& v) { return v.tag == tag; });
  if (old == versions_.end()) return std::nullopt;
  PeopleChanges out;
  std::vector<std::string_view> listed;
  listed.reserve(rows.size());
  for (const auto& row : rows) {
    listed.push_back(row.key);
    auto it = std::ranges::lower_bound(old->rows, std::string_view(row.key), {},
                                       [](const Kept& k) -> std::string_view { return k.key; });
    // A row goes into one list at most: when both hashes differ it counts as changed, whose full
    // text already carries the seen part.
    if (it == old->rows.end() || it->key != row.key || it->hash != row.hash) out.changed.push_back(&row);
    else if (it->seenHash != row.seenHash) out.moved.push_back(&row);
  }
  std::ranges::sort(listed);
  for (const auto& kept : old->rows)
    if (!std::ranges::binary_search(listed, std::string_view(kept.key))) out.removed.push_back(kept.key);
  return out;
}

}  // namespace corvane::web
