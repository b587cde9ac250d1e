#pragma once
// Relations between people (the player included): familiarity, affinity, how often they dealt with each
// other, whether they exchanged numbers, and a few dated notes; saved as saves/<chain>/relationships.json.
//
// One mutex, the relation lock, guards the relation map and the times of the last small bumps. Lock
// order: the NPC store lock, then the relation lock; this file never calls the NPC store while holding it.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/events/event.h"
#include "program/templates/jinja_value.h"

namespace corvane::memory {

inline constexpr std::size_t kRelationNotes = 8;

struct Relation {
  std::string A, B;
  std::string AName, BName;
  double Familiarity = 0;
  double Affinity = 0;
  std::int64_t Interactions = 0;
  bool Contact = false;
  corvane::Time First, Last;
  std::vector<std::string> Notes;

  static constexpr auto jsonFields() {
    return std::tuple{field("a", &Relation::A),
                      field("b", &Relation::B),
                      field("a_name", &Relation::AName),
                      field("b_name", &Relation::BName),
                      field("familiarity", &Relation::Familiarity),
                      field("affinity", &Relation::Affinity),
                      field("interactions", &Relation::Interactions),
                      field("contact", &Relation::Contact),
                      field("first", &Relation::First),
                      field("last", &Relation::Last),
                      field("notes", &Relation::Notes, Omit::Empty)};
  }
};

// A record in the store with its pair key. Never changed once stored: a change puts a changed copy in
// its place, so a save copies the pointers under the lock and writes the file after releasing it.
struct KeptRelation {
  std::string Key;
  Relation Record;
};
using RelationRef = std::shared_ptr<const KeptRelation>;

// The store (a part of the program).
struct RelationStore {
  std::mutex mutex;                              // the relation lock: guards relations, shape and lastSmall
  std::map<std::string, RelationRef> relations;  // pair key -> record
  std::uint64_t shape = 0;  // counts the changes of which keys relations holds (a save copies in pieces)
  std::map<std::string, SystemTime> lastSmall;  // pair key -> last small familiarity bump; never saved
};
RelationStore& relationStore();

std::string relKey(std::string_view id);
std::string pairKey(const std::string& a, const std::string& b);
std::filesystem::path relFile();
// Replaces the store with the file's contents. A file that cannot be read or decoded is moved aside
// (never saved over) and the store starts empty.
void loadRelations();
// Writes the file. A failure is logged and returned; the store is written whole by the next save.
Result<void> saveRelations();
void loadRelationsHeld();
Result<void> saveRelationsHeld();
void clearRelations();

std::optional<Relation> bumpRelation(std::string_view a, std::string_view b, std::string_view note, double dF,
                                     double dA);
Relation getRelation(std::string_view a, std::string_view b);
std::string relationLevel(const Relation& r);
templates::Map relationMap(std::string_view who, const Relation& r);
std::vector<templates::Map> relationsOf(std::string_view who, double minFamiliarity);
std::vector<Relation> allRelations();
std::string confidantSentence();
std::string relationText(std::string_view who);
std::string playerRelationWords(std::string_view who);
void setContact(std::string_view who);
// Clears the contact flag of the person's relation with the player (none: nothing); not saved.
void clearContact(std::string_view who);
void relationsFromEvent(const events::Event& e);
// Moves every relation of from to to, merging into a pair to already has (the records add up).
void rekeyRelations(const std::string& from, const std::string& to);
// Removes every relation of these person keys.
void forgetRelationsOf(const std::vector<std::string>& keys);

std::string encodeRelations(const std::map<std::string, Relation>& relations);

}  // namespace corvane::memory
