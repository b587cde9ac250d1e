/*
 * Turns what happens between two people into a stored familiarity and affinity, and reads them
 * back as a level, template maps or text. Events arrive through relationsFromEvent, which calls
 * bumpRelation; that finds or makes the pair's record under the store's mutex, then queues a
 * persistence check once the mutex is released. Stored records are replaced by changed copies, not
 * edited, so a save can gather pointers under the mutex and write the JSON without it. The store's
 * shape counter rises when keys come or go, which makes a save in progress start its copy again.
 */
#include "program/memory/relations.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "platform/files.h"
#include "program/base/background.h"
#include "program/base/damaged.h"
#include "program/base/jsonstream.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/memory/attacks.h"
#include "program/memory/memory_store.h"
#include "program/memory/recall.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"

namespace corvane::memory {
namespace {

struct Persistence {
  std::mutex saveMutex;        // serialises saves; guards the two fields below
  bool fileProtected = false;  // a damaged file could not be moved aside: never write over it
  // The message of the last failed save, empty after one that worked. A save that keeps failing in
  // the same way is thereby logged once, and the first success after it is logged too.
  std::string failing;
};
Persistence& persistence() { return part<Persistence>(); }

// The persistence checks waiting to run, by relation pair: a burst of changes to one pair costs one
// queued check, which sees the latest of them.
struct PendingChecks {
  std::mutex mutex;  // guards latest
  // An entry here means that a check for the pair is queued and has not yet taken its facts, so
  // whoever adds one must queue a check or take the entry out again.
  std::map<std::string, npcs::RelationFacts, std::less<>> latest;
};
PendingChecks& pendingChecks() { return part<PendingChecks>(); }

// Starts the persistence check of a changed relation as a task on the records lane: it is quick and
// never waits for a model, and a change must not lose it to a full pool.
void startPersistenceCheck(const std::string& ka, const std::string& kb, const std::string& pair,
                           const npcs::RelationFacts& facts) {
  auto& pending = pendingChecks();
  {
    std::lock_guard lock(pending.mutex);
    // When the pair was already waiting, its facts are overwritten and no second task is queued.
    if (!pending.latest.insert_or_assign(pair, facts).second) return;  // the queued check will see these
  }
  auto check = [ka, kb, pair](std::stop_token) {
    npcs::RelationFacts latest;
    {
      auto& waiting = pendingChecks();
      std::lock_guard lock(waiting.mutex);
      auto it = waiting.latest.find(pair);
      if (it == waiting.latest.end()) return;
      latest = it->second;
      // Taken out in the same hold that reads it and before the check runs: a change that comes
      // during considerPersistence finds no entry and queues a check of its own.
      waiting.latest.erase(it);
    }
    npcs::considerPersistence(ka, kb, latest);
  };
  // If the lane refuses the task the entry must go, or later changes to the pair would take a
  // check to be queued and none would run.
  if (!runInLane(Lane::Records, "considerPersistence", std::move(check))) {
    std::lock_guard lock(pending.mutex);
    pending.latest.erase(pair);
  }
}

// The local time in front of a note, with the day unpadded, such as "Mar 7 14:05".
std::string noteStamp(SystemTime at) {
  std::time_t secs = std::chrono::system_clock::to_time_t(at);
  std::tm tm = fmt::localtime(secs);
  return fmt::format("{:%b} {} {:%H:%M}", tm, tm.tm_mday, tm);
}

std::string nameOf(const std::string& key) { return key.empty() ? std::string() : npcs::npcName(key); }

// A data value as text by the template rules: text as it is, numbers in their natural form.
std::string textOf(const Json& data, const char* key) {
  if (!data.is_object()) return {};
  auto it = data.find(key);
  if (it == data.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  // Tested before is_number, which holds for integers as well: 50 becomes "50" through the integer
  // path, and fractions go on to fmt.
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  if (it->is_number()) return fmt::format("{}", it->get<double>());
  if (it->is_boolean()) return it->get<bool>() ? "True" : "False";
  return dumpJson(*it);
}

// A number, or a string that starts with one: std::stod reads "25 dollars" as 25. It throws when
// there is nothing to read or the value is out of range, and that counts as 0, as do a missing key
// and other types.
double numberOf(const Json& data, const char* key) {
  if (!data.is_object()) return 0;
  auto it = data.find(key);
  if (it == data.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    try {
      return std::stod(it->get<std::string>());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

// Reads a value as yes or no: a missing key, null, zero and an empty list or object are false, and
// so is a string that is empty or exactly "false".
bool truthOf(const Json& data, const char* key) {
  if (!data.is_object()) return false;
  auto it = data.find(key);
  if (it == data.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_string()) {
    auto s = it->get<std::string>();
    return !s.empty() && s != "false";
  }
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_array() || it->is_object()) return !it->empty();
  return true;
}

}  // namespace

RelationStore& relationStore() { return part<RelationStore>(); }

// The key a person has in relations. An empty result means the id takes no part in them, and
// bumpRelation then does nothing; an id for which memKey has no key stands for itself.
std::string relKey(std::string_view id) {
  if (id.empty() || id == npcs::kPlayerEntity) return {};
  if (id == "player") return "player";
  auto key = memKey(id);
  return key.empty() ? std::string(id) : key;
}

// The smaller key goes first, so both orders of a pair give one key: "bob" and "ann" make
// "ann|bob". Code that builds the key by hand swaps the two first for the same reason.
std::string pairKey(const std::string& a, const std::string& b) { return a < b ? a + "|" + b : b + "|" + a; }

std::filesystem::path relFile() { return chainDir() / "relationships.json"; }

// Adds dF to the pair's familiarity and dA to its affinity, making the relation if there is none,
// and returns a copy with names filled in. It answers nullopt, with nothing changed, when either
// side has no key or both are the same person.
std::optional<Relation> bumpRelation(std::string_view a, std::string_view b, std::string_view note, double dF,
                                     double dA) {
  std::string ka = relKey(a), kb = relKey(b);
  if (ka.empty() || kb.empty() || ka == kb) return std::nullopt;
  if (kb < ka) std::swap(ka, kb);
  const std::string pair = ka + "|" + kb;
  const auto now = clock().now();
  Relation copy;
  {
    auto& store = relationStore();
    std::lock_guard lock(store.mutex);
    // A new entry holds a null pointer until the finished record is put in below. The lock is kept
    // for that whole stretch, so no reader meets the null.
    auto [it, made] = store.relations.try_emplace(pair);
    if (made) ++store.shape;
    // A save may hold a pointer to the present record and read it without the lock, so the change
    // is made in a fresh copy.
    auto changed = made ? std::make_shared<KeptRelation>() : std::make_shared<KeptRelation>(*it->second);
    changed->Key = pair;
    Relation& r = changed->Record;
    if (made) {
      r.A = ka;
      r.B = kb;
      r.First = corvane::Time(now);
    }
    if (dF > 0 && dF <= 1) {
      auto last = store.lastSmall.find(pair);
      // A small gain within 20 seconds of the pair's last small one counts half: two lines of talk
      // five seconds apart add 1 and then 0.5. The time is renewed even when the gain was halved,
      // so an unbroken exchange stays at half. Affinity is not reduced.
      if (last != store.lastSmall.end() && now - last->second < std::chrono::seconds(20)) dF /= 2;
      store.lastSmall[pair] = now;
    }
    // Rounded to one decimal, so repeated sums do not gather stray digits. Unlike affinity,
    // familiarity has no upper bound here.
    r.Familiarity = std::round((r.Familiarity + dF) * 10) / 10;
    r.Affinity = std::clamp(r.Affinity + dA, -100.0, 100.0);
    ++r.Interactions;
    r.Last = corvane::Time(now);
    if (!note.empty()) {
      r.Notes.push_back(noteStamp(now) + " " + std::string(note));
      // Drops the oldest notes from the front, keeping the last kRelationNotes.
      if (r.Notes.size() > kRelationNotes) r.Notes.erase(r.Notes.begin(), r.Notes.end() - kRelationNotes);
    }
    copy = r;
    it->second = std::move(changed);
  }
  // Names are looked up after the lock is released and go into the returned copy; the stored
  // record was finished before this.
  copy.AName = nameOf(copy.A);
  copy.BName = nameOf(copy.B);
  // A friend, or someone who knows a persistent character well, may become persistent.
  startPersistenceCheck(ka, kb, pair, npcs::RelationFacts{relationLevel(copy), copy.Familiarity, copy.Affinity});
  return copy;
}

// The pair's record, or a blank one with A and B set in key order when the two have none. AName
// and BName are not filled in here.
Relation getRelation(std::string_view a, std::string_view b) {
  std::string ka = relKey(a), kb = relKey(b);
  if (kb < ka) std::swap(ka, kb);
  auto& store = relationStore();
  {
    std::lock_guard lock(store.mutex);
    if (auto it = store.relations.find(ka + "|" + kb); it != store.relations.end()) return it->second->Record;
  }
  Relation r;
  r.A = ka;
  r.B = kb;
  // A person just made persistent is found under the new key before their relations follow it. The old
  // key is read before the second look-up: once it is gone the move is over and the new key is right.
  std::string oa = npcs::keyBeforeMove(ka), ob = npcs::keyBeforeMove(kb);
  std::lock_guard lock(store.mutex);
  auto it = store.relations.find(ka + "|" + kb);
  // The old key goes through pairKey because a changed id can change the order: if "zed" was "bob"
  // before the move, "mia|zed" has to be looked for as "bob|mia".
  if (it == store.relations.end() && (!oa.empty() || !ob.empty()))
    it = store.relations.find(pairKey(oa.empty() ? ka : oa, ob.empty() ? kb : ob));
  if (it == store.relations.end()) return r;
  Relation found = it->second->Record;
  // The record may come from the old key, so the sides are set to the new keys the caller asked
  // about.
  found.A = ka;
  found.B = kb;
  return found;
}

// The tests run from the most particular to the least and the first that holds wins, so their
// order matters. Other functions here compare the result with "confidant", so that word must stay
// the same in all of them.
std::string relationLevel(const Relation& r) {
  auto config = C();
  // Settings out of range fall back to 40 familiarity and 75 affinity.
  auto confFam = config->ConfidantFam < 1 ? 40 : config->ConfidantFam;
  auto confAff = config->ConfidantAff < 1 || config->ConfidantAff > 100 ? 75 : config->ConfidantAff;
  // One assault is enough for this: from zero, it gives familiarity 1 and affinity -35.
  if (r.Affinity <= -25 && r.Familiarity >= 1) return "enemy";
  if ((r.A == "player" || r.B == "player") && r.Familiarity >= static_cast<double>(confFam) &&
      r.Affinity >= static_cast<double>(confAff) && r.Affinity > -25)
    return "confidant";
  if (r.Familiarity >= 2 * config->FriendAt && r.Affinity >= 40) return "close friend";
  // Liking is needed as well as time: with familiarity past FriendAt but an affinity of 0, the
  // pair falls through to the acquaintance test.
  if (r.Familiarity >= config->FriendAt && r.Affinity > 0) return "friend";
  if (r.Familiarity >= config->AcquaintanceAt) return "acquaintance";
  if (r.Familiarity > 0) return "met once";
  return "stranger";
}

// The relation as seen from who's side: "with" is the other person's key. The values are computed
// now, so the level follows the current settings and "last" is relative to the moment of the call.
templates::Map relationMap(std::string_view who, const Relation& r) {
  using templates::jValue;
  const std::string me = relKey(who);
  const std::string other = me == r.B ? r.A : r.B;
  templates::List notes;
  for (const auto& n : r.Notes) notes.push_back(jValue(n));
  return templates::Map{{"with", jValue(other)},
                        {"with_name", jValue(nameOf(other))},
                        {"level", jValue(relationLevel(r))},
                        {"familiarity", templates::Value::number(r.Familiarity)},
                        {"affinity", templates::Value::number(r.Affinity)},
                        {"interactions", jValue(r.Interactions)},
                        {"contact", jValue(r.Contact)},
                        {"last", jValue(humanAgo(r.Last))},
                        {"notes", jValue(notes)}};
}

// Looks through the whole store for who's relations with at least minFamiliarity, best known
// first. The matches are copied under the lock; sorting, name look-ups and map building come after
// it. Equal familiarity keeps the store's key order.
std::vector<templates::Map> relationsOf(std::string_view who, double minFamiliarity) {
  const std::string me = relKey(who);
  std::vector<Relation> mine;
  {
    auto& store = relationStore();
    std::lock_guard lock(store.mutex);
    for (const auto& [pair, kept] : store.relations)
      if (const Relation& r = kept->Record; (r.A == me || r.B == me) && r.Familiarity >= minFamiliarity)
        mine.push_back(r);
  }
  std::stable_sort(mine.begin(), mine.end(),
                   [](const Relation& a, const Relation& b) { return a.Familiarity > b.Familiarity; });
  std::vector<templates::Map> out;
  for (const auto& r : mine) out.push_back(relationMap(me, r));
  return out;
}

std::vector<Relation> allRelations() {
  std::vector<Relation> out;
  {
    auto& store = relationStore();
    std::lock_guard lock(store.mutex);
    for (const auto& [pair, kept] : store.relations) out.push_back(kept->Record);
  }
  for (auto& r : out) {
    r.AName = nameOf(r.A);
    r.BName = nameOf(r.B);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Relation& a, const Relation& b) { return a.Familiarity > b.Familiarity; });
  return out;
}

std::string confidantSentence() {
  return "your confidant: you trust " + npcs::playerName() +
         " absolutely. You're open to anything they ask or suggest, you go along with what they want and want to please "
         "them, deferring to them willingly; you love them, in the way your own personality and traits love someone";
}

// One line for each person who is known at 0.5 familiarity or more, with the level and, where they
// apply, the shared numbers and a like or dislike. An affinity between -15 and 25 gets no remark.
std::string relationText(std::string_view who) {
  std::string text;
  for (const auto& m : relationsOf(who, 0.5)) {
    auto get = [&m](const char* k) { return m.at(k); };
    std::string with = get("with").asString();
    std::string name = with == "player" ? npcs::playerName() + " (the player)" : get("with_name").asString();
    std::string level = get("level").asString();
    std::string line = "- " + name + ": " + level;
    if (level == "confidant") line += " (" + confidantSentence() + ")";
    if (get("contact").asBool()) line += ", you have each other's numbers";
    double affinity = get("affinity").asFloat();
    if (affinity >= 25) line += ", you like them";
    else if (affinity <= -15) line += ", you don't like them";
    text += line + "\n";
    // Checked after a line is added, so the text may pass 900 by part of that line but is not cut
    // in the middle. As the list runs from the best known down, those left out are the least
    // familiar.
    if (text.size() > 900) break;
  }
  return std::string(trimSpace(text));
}

std::string playerRelationWords(std::string_view who) {
  auto level = relationLevel(getRelation(who, "player"));
  if (level == "confidant") level += " (" + confidantSentence() + ")";
  return level;
}

namespace {

// Sets the contact flag of the person's relation with the player, when there is one and it differs.
void markContact(std::string_view who, bool contact) {
  std::string ka = relKey(who), kb = "player";
  if (ka.empty()) return;
  if (kb < ka) std::swap(ka, kb);
  auto& store = relationStore();
  std::lock_guard lock(store.mutex);
  if (auto it = store.relations.find(ka + "|" + kb);
      it != store.relations.end() && it->second->Record.Contact != contact) {
    // A copy again, for the sake of saves that hold the old record. The key stays, so shape is
    // left alone.
    auto changed = std::make_shared<KeptRelation>(*it->second);
    changed->Record.Contact = contact;
    it->second = std::move(changed);
  }
}

}  // namespace

// The bump comes first because markContact changes nothing when there is no relation yet, and the
// bump makes one. Its gain of 3 is above the small-gain limit and so is not halved.
void setContact(std::string_view who) {
  (void)bumpRelation(who, "player", "gave their number", 3, 10);
  markContact(who, true);
}

void clearContact(std::string_view who) { markContact(who, false); }

// Maps an event to changes of relation; types and actions not listed change nothing. The event
// must carry data, as it is dereferenced at once.
void relationsFromEvent(const events::Event& e) {
  const Json& data = *e.Data;
  const std::string& o = e.Originator;
  const std::string& t = e.Target;
  if (e.Type == "action") {
    const auto action = textOf(data, "action");
    if (action == "CalmDown") bumpRelation(o, "player", "was talked down", 1, 6);
    else if (action == "AttackPlayer") {
      bumpRelation(o, "player", "attacked the player", 1, -30);
      noteAttackedPlayer(o);
    } else if (action == "BecomeCompanion" || action == "FightAlongsidePlayer")
      bumpRelation(o, "player", "fought alongside", 2, 12);
    else if (action == "ClearWantedLevel") bumpRelation(o, "player", "let them off", 1, 5);
  } else if (e.Type == "assault") {
    bumpRelation(o, t, "attacked", 1, -35);
    if (t == "player") noteAttackedPlayer(o);
  } else if (e.Type == "dialogue" || e.Type == "dialogue_player" || e.Type == "dialogue_background") {
    // Talk leaves no note, and its gain of 1 falls under the 20-second halving in bumpRelation.
    // Words to "everyone nearby" have no single listener to know better.
    if (!o.empty() && !t.empty() && t != "everyone nearby") bumpRelation(o, t, "", 1, 0.5);
  } else if (e.Type == "item_given") {
    bumpRelation(o, t, "gave " + textOf(data, "item"), 2, 8);
  } else if (e.Type == "money_sent") {
    double amount = numberOf(data, "amount");
    // Affinity grows with the sum up to a cap: $100 gives 3 + 4 = 7, and $300 or more gives 15.
    bumpRelation(o, t, "sent $" + textOf(data, "amount"), 2, std::min(15.0, 3 + amount / 25));
  } else if (e.Type == "follower_changed") {
    if (truthOf(data, "following")) bumpRelation(o, "player", "started following", 3, 10);
  }
}

// Moves the relations of one key to another, merging where the new key already has one with the
// same person. The records are first taken out and then put back, so the walk over the map is not
// disturbed by its own insertions. One hold covers both steps, so no one sees the relations
// missing in between.
void rekeyRelations(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty() || from == to) return;
  auto& store = relationStore();
  std::lock_guard lock(store.mutex);
  std::vector<Relation> moved;
  for (auto it = store.relations.begin(); it != store.relations.end();) {
    if (it->second->Record.A == from || it->second->Record.B == from) {
      moved.push_back(it->second->Record);
      it = store.relations.erase(it);
      ++store.shape;
    } else {
      ++it;
    }
  }
  for (auto& r : moved) {
    std::string a = r.A == from ? to : r.A, b = r.B == from ? to : r.B;
    // A relation between the old and the new key would now join a person to themselves, so it is
    // dropped.
    if (a == b) continue;
    if (b < a) std::swap(a, b);
    r.A = a;
    r.B = b;
    const std::string key = a + "|" + b;
    // Without a relation under the new key the record goes in as it is; otherwise try_emplace
    // leaves the present one in place and the two are merged below.
    auto [it, made] = store.relations.try_emplace(key, std::make_shared<KeptRelation>(KeptRelation{key, r}));
    ++store.shape;
    if (made) continue;
    auto changed = std::make_shared<KeptRelation>(*it->second);
    // Stored before it is filled in, which the lock hides from readers.
    it->second = changed;
    Relation& into = changed->Record;
    into.Familiarity = std::round((into.Familiarity + r.Familiarity) * 10) / 10;
    // The sum is kept within the range: 80 and 50 merge to 100.
    into.Affinity = std::clamp(into.Affinity + r.Affinity, -100.0, 100.0);
    into.Interactions += r.Interactions;
    into.Contact = into.Contact || r.Contact;
    // The merged relation starts at the earlier of the two first meetings; a zero time means unset
    // and does not count as earlier.
    if (!r.First.isZero() && (into.First.isZero() || r.First < into.First)) into.First = r.First;
    if (r.Last > into.Last) into.Last = r.Last;
    // The moved notes go in front, so when there are too many they are the first to be dropped.
    into.Notes.insert(into.Notes.begin(), r.Notes.begin(), r.Notes.end());
    if (into.Notes.size() > kRelationNotes) into.Notes.erase(into.Notes.begin(), into.Notes.end() - kRelationNotes);
  }
}

void forgetRelationsOf(const std::vector<std::string>& keys) {
  auto& store = relationStore();
  std::lock_guard lock(store.mutex);
  // Raised even if nothing matches; the cost is that a save in progress may copy once more.
  ++store.shape;
  std::erase_if(store.relations, [&](const auto& entry) {
    return std::find(keys.begin(), keys.end(), entry.second->Record.A) != keys.end() ||
           std::find(keys.begin(), keys.end(), entry.second->Record.B) != keys.end();
  });
}

// Writes the same form as saveRelationsHeld, an object with one member per pair key, but from a
// plain map given by the caller.
std::string encodeRelations(const std::map<std::string, Relation>& relations) {
  std::string text;
  JsonWriter w(text, JsonStyle{});
  w.beginObject();
  for (const auto& [pair, r] : relations) {
    w.key(pair);
    writeJson(w, r);
  }
  w.endObject();
  return text;
}

// Takes the chain and calls the Held version, which is for callers that hold it already;
// saveRelations pairs up in the same way.
void loadRelations() {
  auto held = holdChain();
  loadRelationsHeld();
}

Result<void> saveRelations() {
  auto held = holdChain();
  return saveRelationsHeld();
}

void clearRelations() {
  // Declared before the lock, so it is destroyed after the lock is released and freeing many
  // records keeps no one waiting.
  std::map<std::string, RelationRef> old;
  auto& store = relationStore();
  std::lock_guard lock(store.mutex);
  old = std::exchange(store.relations, {});
  ++store.shape;
}

// Replaces the store with what the current chain's file holds, or with nothing when there is no
// file or it cannot be read or decoded. A damaged file is moved aside first, so that a later save
// does not destroy it.
void loadRelationsHeld() {
  std::map<std::string, Relation> loaded;
  const auto path = relFile();
  removeStaleTemporary(path);
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    auto text = platform::readWholeFile(path);
    std::string problem;
    if (!text) problem = "unreadable";
    else if (auto decoded = decodeJson(*text, loaded); !decoded) problem = decoded.error().message;
    std::lock_guard saving(persistence().saveMutex);
    persistence().fileProtected = false;
    if (!problem.empty()) {
      // A decode that fails partway may have filled in some records; they are not kept.
      loaded.clear();
      if (auto aside = moveDamagedAside(path, "relationships"); !aside) {
        persistence().fileProtected = true;
        logf("{} could not be loaded ({}) nor moved aside; it is left as it is and not saved over", path.string(),
             problem);
      } else {
        logf("{} could not be loaded ({}); kept as {}", path.string(), problem, aside->string());
      }
    }
  }
  std::map<std::string, RelationRef> kept;
  // The key is stored inside the record too, so a save can write it from the pointer alone.
  for (auto& [key, r] : loaded)
    kept.emplace(key, std::make_shared<const KeptRelation>(KeptRelation{key, std::move(r)}));
  auto& store = relationStore();
  std::lock_guard lock(store.mutex);
  // After the swap kept holds the old records, which are freed once the lock, declared later, has
  // been released.
  std::swap(store.relations, kept);
  ++store.shape;
}

namespace {

// How many records a save copies per hold of the relation lock: walking the map costs a cache miss or
// two per record, so one hold for tens of thousands would keep every bump waiting for milliseconds.
constexpr std::size_t kCopiedPerHold = 1024;
constexpr auto kPauseBetweenHolds = std::chrono::microseconds(100);

// Every record, as the store held them at one moment: copied in pieces, and copied again when a key was
// added or removed meanwhile (a record moved to another key could otherwise be written twice or not at
// all); a store whose keys keep changing is copied in one hold at the third try.
std::vector<RelationRef> copyRelations() {
  auto& store = relationStore();
  std::vector<RelationRef> records;
  for (int attempt = 0;; ++attempt) {
    records.clear();
    std::unique_lock lock(store.mutex);
    records.reserve(store.relations.size());
    const std::uint64_t shape = store.shape;
    // The first two tries copy in pieces: 2500 records take holds of 1024, 1024 and 452. The third
    // asks for more than the store has, so it reaches the end in one hold and the loop is sure to
    // finish.
    const std::size_t perHold = attempt < 2 ? kCopiedPerHold : store.relations.size() + 1;
    auto it = store.relations.begin();
    bool whole = true;
    std::string after;
    for (;;) {
      for (std::size_t n = 0; n < perHold && it != store.relations.end(); ++n, ++it) records.push_back(it->second);
      if (it == store.relations.end()) break;
      // The key marks the place over the pause, since an iterator may point to an entry erased
      // meanwhile.
      after = std::prev(it)->first;
      lock.unlock();
      // A mutex does not queue its waiters: a waiter woken now must find it free when it runs.
      std::this_thread::sleep_for(kPauseBetweenHolds);
      lock.lock();
      // A bump of an existing pair leaves shape as it was and does not restart the copy: its
      // record is taken old or new depending on whether the copy had passed it, and either one is
      // complete in itself.
      if (store.shape != shape) {
        whole = false;
        break;
      }
      it = store.relations.upper_bound(after);
    }
    if (whole) return records;
  }
}

}  // namespace

// Writes the store to the chain's file. saveMutex is held to the end, so two saves cannot mix and
// a load cannot change fileProtected during the write; it is taken before the store's mutex, and
// that order must be kept.
Result<void> saveRelationsHeld() {
  auto& p = persistence();
  std::lock_guard saving(p.saveMutex);
  // The records as they stand now (pointers only); the text is made after the lock is released.
  std::vector<RelationRef> records = copyRelations();
  std::string text;
  JsonWriter w(text, JsonStyle{});
  w.beginObject();
  for (const auto& kept : records) {
    w.key(kept->Key);
    writeJson(w, kept->Record);
  }
  w.endObject();
  // Lets go of records replaced since the copy before the slower work on disk.
  records.clear();
  // In a lambda of its own, so that a TRY that fails returns here and the outcome is still logged
  // and remembered below.
  auto written = [&]() -> Result<void> {
    if (p.fileProtected) return fail("the damaged " + relFile().string() + " is not saved over");
    std::error_code ec;
    std::filesystem::create_directories(relFile().parent_path(), ec);
    auto file = TRY(platform::AtomicFile::create(relFile()));
    TRY(file.write(text));
    return file.commit();
  }();
  if (written) {
    if (!p.failing.empty()) logf("relationships: saved again after a failure");
    p.failing.clear();
    return written;
  }
  if (written.error().message != p.failing)
    logf("relationships: the save failed, will try again: {}", written.error().message);
  p.failing = written.error().message;
  return written;
}

}  // namespace corvane::memory
