#pragma once
// The long-term memories of every known person in the current save chain, and their file
// saves/<chain>/memories.json.
//
// One mutex, the memory lock, guards the memory table, the id counter, the dirty flag, and (observe.h)
// the open segments and their counters. Lock order: the NPC store lock (memKey) is taken and released
// before the memory lock; nothing waits on the network or a file while holding the memory lock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"

namespace corvane::memory {

inline constexpr std::size_t kTrimAbove = 400;
inline constexpr std::size_t kTrimTo = 300;
inline constexpr std::string_view kLocalModel = "local-hash-384";

struct Memory {
  std::int64_t ID = 0;
  std::string Actor;
  std::string ActorName;
  std::string Content;
  double Importance = 0;
  std::string Emotion;
  std::vector<std::string> Tags;
  std::string Location;
  std::vector<std::string> Actors;
  corvane::Time Time;
  std::string GameTime;
  std::string Source;
  std::vector<float> Embedding;
  std::string EmbedModel;
  std::int64_t Recalled = 0;
  corvane::Time LastRecall;
  std::int64_t SegmentSize = 0;
  // Not in the file: the hashed word tokens of Content then Tags (indexWords), so that recall matches
  // words without tokenising every memory per query. Empty for a record nobody indexed.
  std::vector<std::uint64_t> Words;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &Memory::ID),
                      field("actor", &Memory::Actor),
                      field("actor_name", &Memory::ActorName),
                      field("content", &Memory::Content),
                      field("importance", &Memory::Importance),
                      field("emotion", &Memory::Emotion),
                      field("tags", &Memory::Tags),
                      field("location", &Memory::Location),
                      field("actors", &Memory::Actors),
                      field("time", &Memory::Time),
                      field("game_time", &Memory::GameTime),
                      field("source", &Memory::Source),
                      field("embedding", &Memory::Embedding, Omit::Empty),
                      field("embed_model", &Memory::EmbedModel, Omit::Empty),
                      field("recalled", &Memory::Recalled),
                      field("last_recall", &Memory::LastRecall),
                      field("segment_size", &Memory::SegmentSize, Omit::Empty)};
  }
};

// A stored memory is never changed once it is in the table: a change puts a changed copy in its place
// (changeMemory). So a save or a recall copies the lists under the memory lock and reads the records
// after releasing it, and what it reads stays as it was when it copied them.
using MemoryRef = std::shared_ptr<const Memory>;
struct RecallIndex;  // recall_index.h

// One person's memories, oldest first. A copy shares the items with the list it came from, so copying
// a list (or the whole table, for a save) costs the same however many memories it holds; both are then
// marked shared, and the first change through edit() gives the changed list items of its own. Reading
// is through the const members; changing only through edit() and push_back. Copies of a list in the
// table are made under the memory lock, as every change of it is.
//
// A list may also keep the recall index of its items (recall_index.h), which recall makes and hands back.
// Every change through edit() drops it; push_back keeps it as the index of the items before, which the
// next recall extends instead of reading every record again; changeKeepingIndex and change() of a record
// appended since are the other changes it survives.
class MemoryList {
 public:
  using Items = std::vector<MemoryRef>;
  MemoryList() = default;
  MemoryList(const MemoryList& other)
      : items_(other.items_), index_(other.index_), indexed_(other.indexed_), shared_(true) {
    other.shared_ = true;
  }
  MemoryList& operator=(const MemoryList& other) {
    if (this != &other)
      items_ = other.items_, index_ = other.index_, indexed_ = other.indexed_, shared_ = other.shared_ = true;
    return *this;
  }
  MemoryList(MemoryList&& other) noexcept = default;
  MemoryList& operator=(MemoryList&& other) noexcept = default;
  explicit MemoryList(Items items) : items_(std::make_shared<Items>(std::move(items))) {}

  const Items& items() const { return items_ ? *items_ : none(); }
  std::size_t size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  Items::const_iterator begin() const { return items().begin(); }
  Items::const_iterator end() const { return items().end(); }
  const MemoryRef& operator[](std::size_t i) const { return items()[i]; }
  // The items to change, made the list's own first when a copy shares them. Drops the recall index.
  Items& edit() {
    index_.reset();
    indexed_ = 0;
    return own();
  }
  // Appends m, keeping the recall index as that of the items before it.
  void push_back(MemoryRef m) { own().push_back(std::move(m)); }

  // The recall index of these items, or null.
  const std::shared_ptr<const RecallIndex>& index() const { return indexed_ == size() ? index_ : noIndex(); }
  // The recall index last kept, of these items or of the first of them when others were appended since;
  // null after any other change. Its rows are the list's first rows, in order.
  const std::shared_ptr<const RecallIndex>& lastIndex() const { return index_; }
  // Whether both lists hold the very same items: a list copied and then changed never does, because a
  // copy marks both shared and the change makes new items.
  bool sameItems(const MemoryList& other) const { return items_ == other.items_; }
  // Keeps index as the index of the items as they are now.
  void keepIndex(std::shared_ptr<const RecallIndex> index) {
    index_ = std::move(index);
    indexed_ = index_ ? size() : 0;
  }
  // Replaces the record at row with a copy that change altered, keeping the recall index: only for
  // changes of the recall marks (Recalled, LastRecall), which the index holds apart (recall_index.h).
  template <class Change>
  void changeKeepingIndex(std::size_t row, Change&& change) {
    auto& ref = own()[row];
    auto copy = std::make_shared<Memory>(*ref);
    change(*copy);
    ref = std::move(copy);
  }
  // Replaces the record at row with a copy that change altered. A record the recall index holds drops
  // it, as edit() does; one appended after the index was made keeps it.
  template <class Change>
  void change(std::size_t row, Change&& change) {
    if (row < indexed_) index_.reset(), indexed_ = 0;
    changeKeepingIndex(row, std::forward<Change>(change));
  }

 private:
  static const Items& none() {
    static const Items nothing;
    return nothing;
  }
  static const std::shared_ptr<const RecallIndex>& noIndex() {
    static const std::shared_ptr<const RecallIndex> nothing;
    return nothing;
  }
  Items& own() {
    if (!items_) items_ = std::make_shared<Items>();
    else if (shared_) items_ = std::make_shared<Items>(*items_);
    shared_ = false;
    return *items_;
  }
  std::shared_ptr<Items> items_;  // null while empty
  std::shared_ptr<const RecallIndex> index_;
  std::size_t indexed_ = 0;      // how many of the first items index_ holds
  mutable bool shared_ = false;  // a copy may hold items_: change a copy of them
};
using MemoryTable = std::map<std::string, MemoryList, std::less<>>;

// A stored record for the table (words indexed when they are not yet).
MemoryRef shareMemory(Memory m);
// Replaces ref with a copy that change altered. The caller holds the memory lock.
template <class Change>
void changeMemory(MemoryRef& ref, Change&& change) {
  auto copy = std::make_shared<Memory>(*ref);
  change(*copy);
  ref = std::move(copy);
}
// Hashes of the word tokens of a text (tokens() of embeddings.h), in order.
std::vector<std::uint64_t> wordHashes(std::string_view text);
// Fills m.Words from its content and tags.
void indexWords(Memory& m);

// The store (a part of the program). Fields are reached through the functions below; tests and the
// other memory files take lock() for short scans.
struct MemoryStore {
  std::mutex mutex;  // the memory lock: guards table, counter, dirty and the segment state of observe.h
  MemoryTable table;
  std::int64_t counter = 0;
  bool dirty = false;
};
MemoryStore& memoryStore();

// The owner key of a known person (store key), or "" for "", "player" and ids nobody has. Takes the
// NPC store lock: never call it while holding the memory lock.
std::string memKey(std::string_view id);
// memKey, else the id as given.
std::string ownerKey(std::string_view id);

// Stores one memory; nothing when the owner is empty, the content is blank or (unless source is
// "manual" or "api") it echoes prompt instructions. Embeds outside the lock. The stored record, or
// nothing; a memory the trim cut at once is reported as not stored.
std::optional<Memory> storeMemory(std::string_view actor, std::string_view content, double importance,
                                  std::string_view emotion, std::vector<std::string> tags, std::string_view source,
                                  std::vector<std::string> actors);

std::int64_t memoryCount(std::string_view id);
// Copies newest first, without their embeddings.
std::vector<Memory> memoriesOf(std::string_view id);
std::map<std::string, std::int64_t> allMemoryCounts();
bool deleteMemory(std::int64_t id);
std::vector<std::string> persistentMemories(std::string_view id);
std::int64_t dropHotWordMemories();
// Removes the people's keys from the table (people deleted from the NPC store).
void forgetPeople(const std::vector<std::string>& keys);
// Moves every memory (and the open segment) of from after those of to.
void rekeyMemories(const std::string& from, const std::string& to);

double effectiveImportance(const Memory& m, SystemTime now, double decayDays);
// The same from the three fields it reads.
double effectiveImportance(double importance, const corvane::Time& time, const corvane::Time& lastRecall,
                           SystemTime now, double decayDays);
double decayDays();  // mem_decay_days, 14 when not above 0

// The file: chainDir()/memories.json.
std::filesystem::path memoriesPath();
// Replaces the table with the file's contents and raises the counter to its highest id. A file that
// cannot be read or decoded is moved aside (never saved over) and the table keeps what it held.
void loadMemories();
// Writes the file when something changed. A failed write is logged, keeps the changes marked unsaved
// and is tried again by the next save. Saves never overlap.
Result<void> saveMemories();
// The same without taking the chain gate (the chain switch holds it).
void loadMemoriesHeld();
Result<void> saveMemoriesHeld();
// Empties the table and the open segments (chain switch).
void clearMemories();

// The file's text for a table.
std::string encodeMemories(const MemoryTable& table);
// The same text in pieces of about chunk bytes, each handed to sink as it is made; the first failure
// of sink ends the writing and is answered.
Result<void> encodeMemoriesTo(const MemoryTable& table, std::size_t chunk,
                              const std::function<Result<void>(std::string_view)>& sink);
Result<MemoryTable> decodeMemories(std::string_view text);

// Re-embeds every memory for a change of embedding model. Every vector is made first, outside the lock;
// only when all of them are made are they stored together and saved, so a failure or a stop leaves every
// stored embedding as it was. progress gets (0, total) once the list is collected, then (done, total)
// every ten memories and at the end. Answers how many were re-embedded, or the first embedding error.
using Embedder = std::function<Result<std::pair<std::vector<float>, std::string>>(const std::string& text)>;
Result<std::int64_t> reembedAll(const Embedder& embed,
                                const std::function<void(std::int64_t, std::int64_t)>& progress = {},
                                std::stop_token stop = {});
// The embedder a model switch uses: the configured model, with no fallback to the built-in one (a vector
// of another model would silently mix two spaces).
Result<std::pair<std::vector<float>, std::string>> embedForSwitch(const std::string& text, std::stop_token stop);

}  // namespace corvane::memory
