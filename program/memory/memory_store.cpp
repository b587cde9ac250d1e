/*
 * Keeps one list of shared, unchanging memory records per owner, in a table that the store's mutex
 * guards together with the ID counter and the dirty flag. storeMemory builds and embeds a record
 * before taking that mutex, then appends it and trims an overlong list. Loading and saving move
 * the whole table through JSON text; a save copies the lists under the mutex and writes after
 * releasing it. Locks are taken in one order: the chain hold, the save mutex, the store's mutex.
 */
#include "program/memory/memory_store.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <unordered_map>

#include "platform/files.h"
#include "program/ai/embedcall.h"
#include "program/base/damaged.h"
#include "program/base/hub.h"
#include "program/base/jsonstream.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/memory/embeddings.h"
#include "program/npcs/npcstore.h"
#include "program/sessionlog/doclog.h"
#include "program/templates/dialogue_port.h"

namespace corvane::memory {
namespace {

// The file's persistence (a part): serialises saves and remembers a damaged file that stayed in place.
struct Persistence {
  std::mutex saveMutex;        // taken before the memory lock; guards the two fields below
  bool fileProtected = false;  // a damaged file could not be moved aside: never write over it
  std::string failing;         // why the last save failed; empty after a success
};
Persistence& persistence() { return part<Persistence>(); }

// Accepts two scales: up to 1 the value stands, above 1 it counts as points out of ten, so 7
// becomes 0.7 and 25 is capped at 1. Zero and negative values become 0.5.
double normaliseImportance(double v) {
  if (v <= 0) return 0.5;
  if (v > 1) return std::min(1.0, v / 10);
  return v;
}

// Texts that echo prompt instructions (word limits, headings, rules) never become memories.
bool echoesPrompt(std::string_view content) {
  static const Regex pattern(R"((?i)(^|\s)(max|under|at most) \d+ words\.?|^#+ |\n#+ |---)");
  return pattern.find(content);
}

void writeMemory(JsonWriter& w, const Memory& m) {
  w.beginObject();
  w.plainKey("id"), w.integer(m.ID);
  w.plainKey("actor"), w.string(m.Actor);
  w.plainKey("actor_name"), w.string(m.ActorName);
  w.plainKey("content"), w.string(m.Content);
  w.plainKey("importance"), w.number(m.Importance);
  w.plainKey("emotion"), w.string(m.Emotion);
  // Empty lists are written as null, while an empty embedding or model name and a zero segment
  // size are left out, so a reader must accept both forms.
  auto list = [&w](const std::vector<std::string>& items) {
    if (items.empty()) return w.null();
    w.beginArray();
    for (const auto& s : items) w.string(s);
    w.endArray();
  };
  w.plainKey("tags"), list(m.Tags);
  w.plainKey("location"), w.string(m.Location);
  w.plainKey("actors"), list(m.Actors);
  w.plainKey("time"), w.string(std::string_view(timeText(m.Time)));
  w.plainKey("game_time"), w.string(m.GameTime);
  w.plainKey("source"), w.string(m.Source);
  if (!m.Embedding.empty()) {
    w.plainKey("embedding");
    w.beginArray();
    for (float x : m.Embedding) w.shortFloat(x);
    w.endArray();
  }
  if (!m.EmbedModel.empty()) w.plainKey("embed_model"), w.string(m.EmbedModel);
  w.plainKey("recalled"), w.integer(m.Recalled);
  w.plainKey("last_recall"), w.string(std::string_view(timeText(m.LastRecall)));
  if (m.SegmentSize != 0) w.plainKey("segment_size"), w.integer(m.SegmentSize);
  w.endObject();
}

// Keeps the kTrimTo strongest records by faded importance, all measured at one moment. The list
// comes back ordered by strength, not by time, so code that wants the newest first has to sort by
// Time itself.
void trimList(MemoryList& list, SystemTime now, double days) {
  std::vector<std::pair<double, std::size_t>> order;
  order.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) order.emplace_back(effectiveImportance(*list[i], now, days), i);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  MemoryList::Items kept;
  kept.reserve(kTrimTo);
  for (std::size_t i = 0; i < kTrimTo && i < order.size(); ++i) kept.push_back(list[order[i].second]);
  list = MemoryList(std::move(kept));
}

// How much of the file's text is made before it goes to the disk: the save never holds the whole text.
constexpr std::size_t kSaveChunk = 1 << 20;

}  // namespace

MemoryStore& memoryStore() { return part<MemoryStore>(); }

// std::hash is only promised to agree within one run of the program, so these values must not be
// saved; writeMemory leaves them out and shareMemory makes them again on load.
std::vector<std::uint64_t> wordHashes(std::string_view text) {
  std::vector<std::uint64_t> out;
  for (const auto& t : tokens(text)) out.push_back(std::hash<std::string_view>{}(t));
  return out;
}

void indexWords(Memory& m) {
  m.Words = wordHashes(m.Content);
  for (const auto& tag : m.Tags) {
    auto more = wordHashes(tag);
    m.Words.insert(m.Words.end(), more.begin(), more.end());
  }
}

// Words already present are taken as they are: code that changes Content or Tags has to call
// indexWords again first. Once shared, the record is const and may be held by several lists at
// once.
MemoryRef shareMemory(Memory m) {
  if (m.Words.empty()) indexWords(m);
  return std::make_shared<const Memory>(std::move(m));
}

// Gives the table key of a known person and "" otherwise. The key is copied while the mutex is
// held, because the pointer from lookup must not be used after it.
std::string memKey(std::string_view id) {
  if (id.empty() || id == "player") return {};
  std::lock_guard lock(npcs::storeMutex());
  if (const npcs::NPC* npc = npcs::lookup(id)) return npc->Key;
  return {};
}

// Falls back to the id itself, so "player" and people not found still get a list of their own.
std::string ownerKey(std::string_view id) {
  auto key = memKey(id);
  return key.empty() ? std::string(id) : key;
}

double decayDays() {
  double d = C()->MemDecayDays;
  return d > 0 ? d : 14.0;
}

double effectiveImportance(const Memory& m, SystemTime now, double days) {
  return effectiveImportance(m.Importance, m.Time, m.LastRecall, now, days);
}

// Importance fades towards 40 % of its value and does not fall below that. Stronger memories fade
// more slowly: 0.8 with 14 days has a time constant of 1.3 * 14 = 18.2 days, after which fresh is
// 0.37 and the result 0.8 * (0.4 + 0.6 * 0.37) = 0.50. days must be above 0, which decayDays
// ensures.
double effectiveImportance(double importance, const corvane::Time& time, const corvane::Time& lastRecall,
                           SystemTime now, double days) {
  using Hours = std::chrono::duration<double, std::ratio<3600>>;
  double age = Hours(now - time.at()).count() / 24;
  double fresh = std::exp(-age / ((0.5 + importance) * days));
  if (!lastRecall.isZero()) {
    double rec = Hours(now - lastRecall.at()).count() / 24;
    // A recall can only raise freshness: right after one it is 1 again, whatever the age, and then
    // fades over days without regard to importance.
    fresh = std::max(fresh, std::exp(-rec / days));
  }
  return importance * (0.4 + 0.6 * fresh);
}

std::optional<Memory> storeMemory(std::string_view actor, std::string_view content, double importance,
                                  std::string_view emotion, std::vector<std::string> tags, std::string_view source,
                                  std::vector<std::string> actors) {
  const std::string owner = ownerKey(actor);
  const std::string text(trimSpace(content));
  if (owner.empty() || text.empty()) return std::nullopt;
  // The sources "manual" and "api" skip the echo test, so a heading or "max 10 words" is accepted
  // from them.
  if (source != "manual" && source != "api" && echoesPrompt(content)) return std::nullopt;

  Memory m;
  const npcs::NPC person = npcs::npcSnapshot(owner);
  const bool known = !person.Key.empty();
  const std::string name = known ? person.Name : "someone";
  const std::string entity = known && !person.ID.empty() ? person.ID : owner;
  m.Actor = owner;
  m.ActorName = name;
  m.Content = text;
  m.Importance = normaliseImportance(importance);
  m.Emotion = lowerAscii(emotion);
  m.Tags = std::move(tags);
  m.Actors = std::move(actors);
  m.Time = timeNow();
  m.Source = source.empty() ? "event" : std::string(source);
  if (auto world = currentWorld()) {
    m.Location = describeLocation(world->PlayerState.Interior != 0, world->PlayerState.X, world->PlayerState.Y);
    m.GameTime = portOf<templates::DialoguePort>()->clockText(*world);
  }
  auto [vector, model] = embedText(m.Content);  // may be a network call: never under the lock
  m.Embedding = std::move(vector);
  m.EmbedModel = std::move(model);

  // Needed here because the record is shared below without shareMemory, and done before the lock
  // to keep that short.
  indexWords(m);

  bool kept = true;
  MemoryList cut;  // what the trim dropped, freed after the lock is released
  {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    // Taken under the lock, so two calls running at once cannot get the same ID. Embedding times
    // differ, so list order can differ from the order of Time.
    m.ID = ++store.counter;
    auto& list = store.table[owner];
    list.push_back(std::make_shared<const Memory>(m));
    if (list.size() > kTrimAbove) {
      cut = list;
      trimList(list, clock().now(), decayDays());
      // A new record that scores below the kept ones goes at once; the caller then gets nullopt
      // and no event is sent, though its ID stays used.
      kept = std::any_of(list.begin(), list.end(), [&](const MemoryRef& x) { return x->ID == m.ID; });
    }
    store.dirty = true;
  }
  if (!kept) return std::nullopt;  // cut at once by the trim: not stored

  // Announcements wait until the lock is released, so a listener that calls back into the store
  // does not find it held by this call.
  publish("memory", name, "New memory: " + m.Content);
  docWrite("memory", fmt::format("{} [{} {:.2f} {}] {}", name, m.Source, m.Importance, m.Emotion, m.Content));
  events::emitEvent({.Type = "memory_created",
                     .Data = Json{{"content", m.Content}, {"importance", m.Importance}},
                     .Originator = entity,
                     .Text = name + " remembers: " + m.Content});
  return m;
}

// Uses memKey, not ownerKey: "player" and unknown ids count as 0 even when the table has a list
// for them.
std::int64_t memoryCount(std::string_view id) {
  auto key = memKey(id);
  if (key.empty()) return 0;
  auto& store = memoryStore();
  std::lock_guard lock(store.mutex);
  auto it = store.table.find(key);
  return it == store.table.end() ? 0 : static_cast<std::int64_t>(it->second.size());
}

std::vector<Memory> memoriesOf(std::string_view id) {
  auto key = ownerKey(id);
  std::vector<Memory> out;
  {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    auto it = store.table.find(key);
    if (it == store.table.end()) return out;
    out.reserve(it->second.size());
    for (const auto& m : it->second) {
      out.push_back(*m);
      out.back().Embedding.clear();
    }
  }
  // Sorting waits until the lock is released. It is needed because a trimmed list is ordered by
  // strength.
  std::stable_sort(out.begin(), out.end(), [](const Memory& a, const Memory& b) { return a.Time > b.Time; });
  return out;
}

// An owner whose last memory was deleted stays in the table with an empty list and shows up here
// with 0.
std::map<std::string, std::int64_t> allMemoryCounts() {
  std::map<std::string, std::int64_t> out;
  auto& store = memoryStore();
  std::lock_guard lock(store.mutex);
  for (const auto& [key, list] : store.table) out[key] = static_cast<std::int64_t>(list.size());
  return out;
}

bool deleteMemory(std::int64_t id) {
  auto& store = memoryStore();
  std::lock_guard lock(store.mutex);
  for (auto& [key, list] : store.table) {
    auto it = std::find_if(list.begin(), list.end(), [id](const MemoryRef& m) { return m->ID == id; });
    if (it == list.end()) continue;
    // Kept as an offset, because an iterator taken before edit() need not belong to the items
    // edit() returns.
    const auto at = it - list.begin();
    auto& items = list.edit();
    items.erase(items.begin() + at);
    store.dirty = true;
    return true;
  }
  return false;
}

std::vector<std::string> persistentMemories(std::string_view id) {
  auto key = ownerKey(id);
  MemoryList list;  // the records themselves never change: only the five texts are copied
  {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    auto it = store.table.find(key);
    if (it == store.table.end()) return {};
    // This copy also keeps the records alive for the raw pointers below, even if the store drops
    // them meanwhile.
    list = it->second;
  }
  std::vector<const Memory*> newest;
  newest.reserve(list.size());
  for (const auto& m : list) newest.push_back(m.get());
  std::stable_sort(newest.begin(), newest.end(), [](const Memory* a, const Memory* b) { return a->Time > b->Time; });
  std::vector<std::string> out;
  for (const Memory* m : newest) {
    // Tests the stored importance, not the faded one, so an old memory of 0.9 still qualifies.
    if (m->Importance < 0.85) continue;
    out.push_back(m->Content);
    if (out.size() == 5) break;
  }
  return out;
}

std::int64_t dropHotWordMemories() {
  std::int64_t removed = 0;
  auto& store = memoryStore();
  std::lock_guard lock(store.mutex);
  auto hotWord = [](const MemoryRef& m) { return m->Source == "hot_word"; };
  for (auto& [key, list] : store.table)
    if (std::any_of(list.begin(), list.end(), hotWord))
      removed += static_cast<std::int64_t>(std::erase_if(list.edit(), hotWord));
  if (removed > 0) store.dirty = true;
  return removed;
}

// Takes table keys as they are, without ownerKey; a key with no list changes nothing and does not
// mark the store dirty.
void forgetPeople(const std::vector<std::string>& keys) {
  auto& store = memoryStore();
  std::lock_guard lock(store.mutex);
  for (const auto& key : keys)
    if (store.table.erase(key) > 0) store.dirty = true;
}

std::filesystem::path memoriesPath() { return chainDir() / "memories.json"; }

// The size is checked between records, so a piece can exceed chunk by part of a record; the
// reserve leaves a quarter extra for that. Joined in order, the pieces form one JSON document. The
// sink must use or copy its view at once, as text is cleared afterwards, and a failing sink ends
// the encoding.
Result<void> encodeMemoriesTo(const MemoryTable& table, std::size_t chunk,
                              const std::function<Result<void>(std::string_view)>& sink) {
  std::string text;
  text.reserve(chunk + chunk / 4);
  // The writer keeps its place in its own state, not in the text: a piece handed on can go.
  JsonWriter w(text, JsonStyle{});
  w.beginObject();
  for (const auto& [key, list] : table) {
    w.key(key);
    w.beginArray();
    for (const auto& m : list) {
      writeMemory(w, *m);
      if (text.size() >= chunk) {
        TRY(sink(text));
        text.clear();
      }
    }
    w.endArray();
  }
  w.endObject();
  return sink(text);
}

std::string encodeMemories(const MemoryTable& table) {
  std::string text;
  (void)encodeMemoriesTo(table, std::size_t(1) << 16, [&text](std::string_view piece) -> Result<void> {
    text += piece;
    return {};
  });
  return text;
}

// All or nothing: a broken document yields an error, not part of a table. An owner with null
// instead of a list gets an empty one.
Result<MemoryTable> decodeMemories(std::string_view text) {
  JsonReader r(text);
  if (r.peek() != JsonKind::Object) return fail(r.failed() ? r.error() : "not an object of memory lists");
  MemoryTable out;
  r.beginObject();
  std::string_view member;
  while (r.nextMember(member)) {
    auto& list = out[std::string(member)];
    if (r.peek() == JsonKind::Null) {
      r.readNull();
      continue;
    }
    if (r.peek() != JsonKind::Array) return fail("the memories of " + std::string(member) + " are not a list");
    r.beginArray();
    while (r.nextElement()) {
      Memory m;
      std::string error;
      readJson(r, m, error);
      if (r.failed()) break;
      list.push_back(shareMemory(std::move(m)));
    }
  }
  r.finish();
  if (r.failed()) return fail(r.error());
  return out;
}

// Takes the chain hold for the length of the load; callers that already have it use the Held form.
void loadMemories() {
  auto held = holdChain();
  loadMemoriesHeld();
}

Result<void> saveMemories() {
  auto held = holdChain();
  return saveMemoriesHeld();
}

void loadMemoriesHeld() {
  const auto path = memoriesPath();
  removeStaleTemporary(path);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  auto text = platform::readWholeFile(path);
  std::string problem;
  Result<MemoryTable> decoded = fail("unreadable");
  if (!text) problem = "unreadable";
  else if (decoded = decodeMemories(*text); !decoded) problem = decoded.error().message;
  if (!problem.empty()) {
    std::lock_guard saving(persistence().saveMutex);
    // Moving the damaged file away frees its name for the next save. If that fails, fileProtected
    // makes saveMemoriesHeld refuse to write. The table in memory is left unchanged either way.
    if (auto aside = moveDamagedAside(path, "memories"); !aside) {
      persistence().fileProtected = true;
      logf("{} could not be loaded ({}) nor moved aside; it is left as it is and not saved over", path.string(),
           problem);
    } else {
      logf("{} could not be loaded ({}); kept as {}", path.string(), problem, aside->string());
    }
    return;
  }
  std::int64_t highest = 0;
  for (const auto& [key, list] : *decoded)
    for (const auto& m : list) highest = std::max(highest, m->ID);
  {
    std::lock_guard saving(persistence().saveMutex);
    persistence().fileProtected = false;
  }
  MemoryTable old;  // freed after the lock is released
  auto& store = memoryStore();
  std::lock_guard lock(store.mutex);
  old = std::exchange(store.table, std::move(*decoded));
  // The counter never goes back: at 40 with a highest loaded ID of 25, the next memory still gets
  // 41, so IDs given out earlier are not used again.
  store.counter = std::max(store.counter, highest);
}

Result<void> saveMemoriesHeld() {
  auto& p = persistence();
  std::lock_guard saving(p.saveMutex);
  // The table as it stands now: pointers only (records never change in place), so the lock is held
  // for a copy of the lists and the text is made and written after it is released.
  MemoryTable copy;
  {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    if (!store.dirty) return {};
    copy = store.table;
    // Cleared together with the copy, not after the write, so a change made while the file is
    // being written sets it again and reaches the next save.
    store.dirty = false;
  }
  auto written = [&]() -> Result<void> {
    if (p.fileProtected) return fail("the damaged " + memoriesPath().string() + " is not saved over");
    std::error_code ec;
    std::filesystem::create_directories(memoriesPath().parent_path(), ec);
    auto file = TRY(platform::AtomicFile::create(memoriesPath()));
    TRY(encodeMemoriesTo(copy, kSaveChunk, [&file](std::string_view piece) { return file.write(piece); }));
    return file.commit();
  }();
  if (written) {
    if (!p.failing.empty()) logf("memories: saved again after a failure");
    p.failing.clear();
    return written;
  }
  // The changes stay unsaved: the next save (every 5 minutes, at exit) tries again.
  {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    store.dirty = true;
  }
  // A failure that repeats with the same message is logged once, not at each retry.
  if (written.error().message != p.failing)
    logf("memories: the save failed, will try again: {}", written.error().message);
  p.failing = written.error().message;
  return written;
}

// Copies IDs and texts, embeds them without the lock, then puts the vectors in under it. An error
// or a stop request returns before any record is changed. Memories deleted meanwhile are passed
// over, and those added meanwhile keep the vector they came with.
Result<std::int64_t> reembedAll(const Embedder& embed, const std::function<void(std::int64_t, std::int64_t)>& progress,
                                std::stop_token stop) {
  std::vector<std::pair<std::int64_t, std::string>> work;
  {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    for (const auto& [key, list] : store.table)
      for (const auto& m : list) work.emplace_back(m->ID, m->Content);
  }
  const auto total = static_cast<std::int64_t>(work.size());
  if (progress) progress(0, total);
  std::unordered_map<std::int64_t, std::pair<std::vector<float>, std::string>> made;
  std::int64_t done = 0;
  for (const auto& [id, content] : work) {
    if (stop.stop_requested()) return fail("stopped before every memory was embedded again");
    made.emplace(id, TRY(embed(content)));  // outside the lock
    ++done;
    // The dashboard sees the first memory done, then every tenth (1, 11, 21, ...).
    if (progress && (done - 1) % 10 == 0) progress(done, total);
  }
  {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    for (auto& [key, list] : store.table)
      for (auto& m : list.edit())
        if (auto it = made.find(m->ID); it != made.end()) {
          // Copied lists may hold the same record, so the change goes through changeMemory instead
          // of being written into it directly.
          changeMemory(m, [&](Memory& changed) {
            changed.Embedding = std::move(it->second.first);
            changed.EmbedModel = std::move(it->second.second);
          });
          store.dirty = true;
        }
  }
  (void)saveMemories();  // a failed save is logged and retried like any other
  return done;
}

// Both settings come from one config object, so provider and model belong together. An empty
// provider or "local" uses localEmbed and ignores stop; a remote failure is returned, not replaced
// by a local vector.
Result<std::pair<std::vector<float>, std::string>> embedForSwitch(const std::string& text, std::stop_token stop) {
  auto config = C();
  const std::string provider = config->EmbeddingProvider;
  const std::string model = config->EmbeddingModel;
  if (provider.empty() || provider == "local") return std::pair{localEmbed(text), std::string(kLocalModel)};
  auto vector = TRY(ai::remoteEmbed(provider, model, text, stop));
  return std::pair{std::move(vector), model};
}

}  // namespace corvane::memory
