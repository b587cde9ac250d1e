#include "program/npcs/npcfile.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <optional>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "platform/file_view.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "program/base/background.h"
#include "program/base/damaged.h"
#include "program/base/jsonstream.h"
#include "program/chains/chains.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/timestamp.h"
#include "program/npcs/memory_port.h"
#include "program/npcs/names.h"
#include "program/npcs/namesknown.h"
#include "program/npcs/npcfile_write.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persona_port.h"

namespace corvane::npcs {
namespace {

// The periodic saver, started by the first load and stopped by the exit save.
class Saver {
 public:
  void startOnce() {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  std::thread::id thread() {
    std::lock_guard lock(mutex_);
    return thread_.get_id();
  }
  void stop() {
    std::jthread t;
    {
      std::lock_guard lock(mutex_);
      t = std::move(thread_);
    }
    if (t.joinable()) {
      t.request_stop();
      wake_.notify_all();
    }
  }

 private:
  void run(std::stop_token stop) {
    for (;;) {
      {
        std::unique_lock lock(waitMutex_);
        clock().waitFor(lock, wake_, kSaveEvery, stop, [] { return false; });
      }
      if (stop.stop_requested()) return;
      try {
        (void)saveNPCStore();  // a failure is logged by the save and tried again next time
        portOf<MemoryPort>()->saveRelations();
      } catch (const std::exception& e) {
        logf("npc saver: {}", e.what());
      }
    }
  }
  std::mutex mutex_;  // guards started_ and thread_
  bool started_ = false;
  std::mutex waitMutex_;  // the saver's own wait
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: stopped and joined before the members it uses are destroyed
};

// The persistence of a program's store (a part): made at the first load, after the store, so it is
// destroyed (and its saver joined) before the store.
struct Persistence {
  std::mutex saveMutex;        // serialises saves: one selection and write at a time; taken before the store lock
  bool fileProtected = false;  // guarded by saveMutex: an undecodable file stayed in place; do not overwrite it
  std::string failing;         // guarded by saveMutex: why the last save failed; empty after a success
  // Guarded by saveMutex: what the last successful save wrote at savedPath, while nothing else was known
  // to replace the file since.
  std::optional<SavedFile> saved;
  std::filesystem::path savedPath;
  Saver saver;  // last: stopped and joined before the members it uses are destroyed
};
Persistence& persistence() { return part<Persistence>(); }
Saver& saver() { return persistence().saver; }

// A failed save is logged once until the next success, which is logged too; the saver tries again
// every minute. The caller holds saveMutex.
void noteSaveOutcome(const Result<void>& written) {
  auto& p = persistence();
  if (written) {
    if (!p.failing.empty()) logf("npc store: saved again after a failure");
    p.failing.clear();
    return;
  }
  if (written.error().message != p.failing)
    logf("npc store: the save failed, will try again: {}", written.error().message);
  p.failing = written.error().message;
}

int cvNumber(const std::string& cvid) {
  if (!cvid.starts_with("cv-")) return 0;
  int n = 0;
  auto [p, ec] = std::from_chars(cvid.data() + 3, cvid.data() + cvid.size(), n);
  return ec == std::errc() && p == cvid.data() + cvid.size() ? n : 0;
}

// Records read from the file, not shared yet, how many members were not records (not objects), and how
// many records held a value of the wrong type (loaded with that field's default): the next save would
// lose those values, so the file is kept aside.
struct LoadedRecords {
  std::vector<std::shared_ptr<NPC>> records;
  std::size_t notRecords = 0;
  std::size_t mistyped = 0;
  std::string firstMistyped;  // the first such record's member name and the decoder's error
};

void noteMistyped(LoadedRecords& out, std::string_view member, const std::string& error) {
  if (error.empty()) return;
  if (out.mistyped++ == 0) out.firstMistyped = std::string(member) + ": " + error;
}

// A record without a key of its own takes the member name it was stored under.
// A decoded list has room for up to twice its entries; a loaded store keeps thousands of them for the
// whole session, and most grow by a few entries at a time.
void trimLists(NPC& npc) {
  npc.History.shrink_to_fit();
  npc.Memories.shrink_to_fit();
  npc.Traits.shrink_to_fit();
  npc.Items.shrink_to_fit();
  npc.Thoughts.shrink_to_fit();
  npc.PlayerSaid.shrink_to_fit();
  npc.AskedPlayer.shrink_to_fit();
  npc.Diary.shrink_to_fit();
  npc.Numbers.shrink_to_fit();
}

std::shared_ptr<NPC> recordOf(std::string_view member, std::shared_ptr<NPC> npc) {
  if (npc->Key.empty()) npc->Key = std::string(member);
  trimLists(*npc);
  return npc;
}

// The tree's way, for the rare file that names a field twice or in another case.
Result<LoadedRecords> decodeStoreTree(std::string_view text) {
  auto parsed = parseJsonText(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object()) return fail("not an object of records");
  LoadedRecords out;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    if (!it.value().is_object()) {
      ++out.notRecords;
      continue;
    }
    auto npc = std::make_shared<NPC>();
    std::string mistyped;  // a field of the wrong type keeps its default; the rest is taken
    fromJson(it.value(), *npc, mistyped);
    noteMistyped(out, it.key(), mistyped);
    out.records.push_back(recordOf(it.key(), std::move(npc)));
  }
  return out;
}

// A large file's records are decoded on this many threads besides the one that finds them in the text.
constexpr unsigned kDecoders = 3;
constexpr std::size_t kDecodeAloneBelow = 256;  // members found before the decoders start

// The records found so far in the text, handed to the decoders in the order found. Members and results
// live in deques, whose elements stay in place as more are added; reaching an element goes through the
// mutex, using it does not.
struct DecodeQueue {
  struct Member {
    std::string name;
    std::string_view text;
  };
  std::mutex mutex;  // guards members, records (the containers), taken, done, and the three below
  std::condition_variable more;
  std::deque<Member> members;
  std::deque<std::shared_ptr<NPC>> records;
  std::deque<std::string> mistyped;  // per member: the decoder's type error, empty for none
  std::size_t taken = 0;
  bool done = false;
  bool conflict = false;
  std::string failure;  // the first decoder's failure

  struct Job {
    const Member* member;
    std::shared_ptr<NPC>* slot;
    std::string* mistyped;
  };
  // The next member to decode with its result's slots, or nothing once every member is taken.
  std::optional<Job> next() {
    std::unique_lock lock(mutex);
    more.wait(lock, [&] { return taken < members.size() || done; });
    if (taken == members.size()) return std::nullopt;
    auto at = taken++;
    return Job{&members[at], &records[at], &mistyped[at]};
  }
  void decode() {
    while (auto job = next()) {
      JsonReader r(job->member->text, 1);
      auto npc = std::make_shared<NPC>();
      std::string error;  // as in the tree's way
      readJson(r, *npc, error);
      if (r.conflict() || r.failed()) {
        std::lock_guard lock(mutex);
        conflict = conflict || r.conflict();
        if (r.failed() && failure.empty()) failure = r.error();
        continue;
      }
      *job->mistyped = std::move(error);
      *job->slot = recordOf(job->member->name, std::move(npc));
    }
  }
};

// Decodes the file's text straight into records; members that are not objects are skipped and counted.
// Past a few hundred records the records are decoded on a few threads while the text is still being
// searched for the next (a start with thousands of people waits for the load).
Result<LoadedRecords> decodeStore(std::string_view text) {
  JsonReader r(text);
  if (r.peek() != JsonKind::Object) {
    if (!r.failed() && r.skipValue() && r.finish()) return fail("not an object of records");
    return fail(r.error());
  }
  LoadedRecords out;
  DecodeQueue queue;
  std::vector<std::jthread> decoders;  // joined before the queue goes
  auto finishDecoders = [&] {
    {
      std::lock_guard lock(queue.mutex);
      queue.done = true;
    }
    queue.more.notify_all();
    decoders.clear();
  };
  r.beginObject();
  std::string_view member;
  while (r.nextMember(member)) {
    std::string name(member);
    if (r.peek() != JsonKind::Object) {
      r.skipValue();
      ++out.notRecords;
      continue;
    }
    if (decoders.empty() && out.records.size() < kDecodeAloneBelow) {
      auto npc = std::make_shared<NPC>();
      std::string mistyped;  // as above
      readJson(r, *npc, mistyped);
      noteMistyped(out, name, mistyped);
      out.records.push_back(recordOf(name, std::move(npc)));
      continue;
    }
    if (decoders.empty())
      for (unsigned i = 0; i < kDecoders; ++i) decoders.emplace_back([&queue] { queue.decode(); });
    auto record = r.skipValueText();
    if (r.failed()) break;
    {
      std::lock_guard lock(queue.mutex);
      queue.members.push_back({std::move(name), record});
      queue.records.emplace_back();
      queue.mistyped.emplace_back();
    }
    queue.more.notify_one();
  }
  r.finish();
  finishDecoders();
  if (r.conflict() || queue.conflict) return decodeStoreTree(text);
  if (r.failed()) return fail(r.error());
  if (!queue.failure.empty()) return fail(queue.failure);
  for (std::size_t i = 0; i < queue.records.size(); ++i) {
    noteMistyped(out, queue.members[i].name, queue.mistyped[i]);
    out.records.push_back(std::move(queue.records[i]));
  }
  return out;
}

// The repairs every loaded record gets before it joins the store. The record is not shared yet.
void fixUpLoaded(NPC& npc, int& highest) {
  if (!npc.CVID.empty()) {
    npc.ID.clear();
    npc.Despawned = true;
    highest = std::max(highest, cvNumber(npc.CVID));
  }
  ensureIdentity(npc);
  repairFromBio(npc);
  namesFromPersistReason(npc);
  if (npc.First.empty()) {
    splitNameParts(npc);
    applyName(npc);
  }
  if (!npc.ModelName.empty()) portOf<PersonaPort>()->enforceModelJob(npc);
}

// Writes the kept records to path; with previous, the texts of records that did not change since are
// copied from that file, and nothing is written when none changed and none came or went. What was
// written is remembered for the next save. The caller holds saveMutex.
Result<void> writeStoreOnce(const std::filesystem::path& path, const std::vector<KeptRecord>& kept,
                            const ChangedRecords& changed, std::optional<platform::FileReader> previous) {
  auto& p = persistence();
  std::vector<const SavedRecord*> entries;
  std::vector<std::uint64_t> prints;
  if (previous) {
    entries = savedEntriesOf(kept, *p.saved);
    prints = fingerprintKeptRecords(kept, changed, entries);
    // The file holds every kept record as it stands and no other: it is what this save would write.
    bool same = kept.size() == p.saved->records.size();
    for (std::size_t i = 0; same && i < kept.size(); ++i) same = entries[i] && entries[i]->fingerprint == prints[i];
    if (same) return {};
  }
  auto file = TRY(platform::AtomicFile::create(path));
  std::vector<SavedRecord> wrote;
  std::optional<PreviousSave> from;
  if (previous) from.emplace(PreviousSave{*previous, entries, prints});
  TRY(writeKeptRecords(file, kept, from, &wrote));
  previous.reset();  // closed before the rename over it, which some systems refuse while it is open
  p.saved.reset();
  // The old file's blocks are freed on the pool, out of the saver's way: freeing a file of tens of
  // megabytes can take as long as writing it. A refused piece frees them here.
  auto held = std::make_shared<platform::ReplacedFile>(TRY(file.commitKeepingReplaced()));
  runInBackground("npc store: free the replaced file",
                  [held = std::move(held)](std::stop_token) mutable { held.reset(); });
  // The file as it stands now, which the next save copies from while it is still this one. A file of
  // another size is not the one written (someone replaced it at once): nothing is copied from it.
  const std::uint64_t size = wrote.empty() ? 2 : wrote.back().offset + wrote.back().size + 1;
  auto now = platform::FileReader::open(path);
  if (now && now->identity().size == size) {
    SavedFile saved{.identity = now->identity(), .records = {}};
    saved.records.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) saved.records.emplace(kept[i].first, wrote[i]);
    p.saved = std::move(saved);
    p.savedPath = path;
  }
  return {};
}

// Writes the kept records to the file. The caller holds saveMutex.
Result<void> writeStore(const std::vector<KeptRecord>& kept, const ChangedRecords& changed) {
  auto& p = persistence();
  if (p.fileProtected) return {};  // the damaged file stays; its load said so
  auto path = npcStorePath();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail("can't make the folder " + path.parent_path().string() + ": " + ec.message());
  // The last save's file, when it is still the one that save wrote.
  std::optional<platform::FileReader> previous;
  if (p.saved && p.savedPath == path) previous = platform::FileReader::open(path);
  if (previous && previous->identity() != p.saved->identity) previous.reset();
  if (!previous) p.saved.reset();
  const bool copying = previous.has_value();
  auto written = writeStoreOnce(path, kept, changed, std::move(previous));
  if (written || !copying || written.error().message != kPreviousFileChanged) return written;
  // The previous file changed under the save: once more, every record encoded.
  logf("npc store: {}; the save encodes every record", kPreviousFileChanged);
  p.saved.reset();
  return writeStoreOnce(path, kept, changed, std::nullopt);
}

}  // namespace

std::string encodeStore(const std::map<std::string, std::shared_ptr<NPC>>& records) {
  LocalOffsetMemo offsets;
  std::string text;
  JsonWriter w(text, kStoreStyle);
  w.beginObject();
  for (const auto& [key, npc] : records) {
    w.key(key);
    writeJson(w, *npc);
  }
  w.endObject();
  return text;
}

std::filesystem::path npcStorePath() { return chainDir() / "npcs.json"; }

void loadNPCStore() {
  auto held = holdChain();
  loadNPCStoreHeld();
}

Result<void> saveNPCStore() {
  auto held = holdChain();
  return saveNPCStoreHeld();
}

void stopNPCSaver() { saver().stop(); }

std::thread::id npcSaverThread() { return saver().thread(); }

void loadNPCStoreHeld() {
  saver().startOnce();
  auto path = npcStorePath();
  removeStaleTemporary(path);
  std::error_code ec;
  bool exists = std::filesystem::exists(path, ec);
  LoadedRecords loaded;
  std::string problem;
  {
    // A view reads the cached pages in place where the system lets it (a copy of tens of megabytes costs as
    // much as the decoding); a file cut short meanwhile gives no view, and the plain read below sees it so.
    auto view = exists ? platform::FileView::open(path) : std::nullopt;
    auto copy = exists && !view ? platform::readWholeFile(path) : std::nullopt;
    std::optional<std::string_view> text;
    if (view) text = view->bytes();
    else if (copy) text = *copy;
    if (exists && !text) {
      problem = "unreadable";
    } else if (text) {
      auto decoded = decodeStore(*text);
      if (!decoded) problem = decoded.error().message;
      else loaded = std::move(*decoded);
      // What decodes is taken, and the file kept aside before a save drops the rest.
      if (loaded.notRecords > 0)
        problem = fmt::format("{} of its {} entries are not records", loaded.notRecords,
                              loaded.notRecords + loaded.records.size());
      else if (loaded.mistyped > 0)
        problem = fmt::format("{} of its {} records hold values of the wrong type, which their defaults replace; "
                              "the first: {}",
                              loaded.mistyped, loaded.records.size(), loaded.firstMistyped);
    }
  }  // the text goes before the repairs, which allocate
  {
    std::lock_guard lock(persistence().saveMutex);
    persistence().fileProtected = false;
    persistence().saved.reset();  // the next save encodes every record, the loaded ones with the rest
    if (!problem.empty()) {
      if (auto aside = moveDamagedAside(path, "npcs"); !aside) {
        persistence().fileProtected = true;
        logf("{} could not be loaded ({}) nor moved aside; it is left as it is and not saved over", path.string(),
             problem);
      } else if (!loaded.records.empty()) {
        logf("{} is damaged ({}); the records were loaded and the file kept as {}", path.string(), problem,
             aside->string());
      } else {
        logf("{} could not be loaded ({}); kept as {}", path.string(), problem, aside->string());
      }
    }
  }
  int highest = 0;
  for (auto& npc : loaded.records) fixUpLoaded(*npc, highest);
  if (!loaded.records.empty()) {
    std::lock_guard lock(storeMutex());
    auto& maps = storeMaps();
    maps.records.reserve(maps.records.size() + loaded.records.size());
    for (auto& npc : loaded.records) {
      if (!npc->ID.empty()) maps.ids[npc->ID] = npc->Key;
      maps.records[npc->Key] = std::move(npc);
    }
  }
  loaded = LoadedRecords{};
  // The file's text and the decoder's buffers were as large as the store: give their pages back.
  platform::releaseFreeMemory();
  // A lost or damaged chain.json must not hand out a persistent number twice.
  keepChainNumberAbove(highest);
}

Result<void> saveNPCStoreHeld() {
  std::lock_guard saving(persistence().saveMutex);
  // Taken first: a change from here on is the next save's to look at.
  ChangedRecords changed = takeChangedRecords();
  auto written = writeStore(takeKeptRecords(clock().now()), changed);
  if (!written) giveBackChangedRecords(std::move(changed));  // the next save starts from the last file written
  // A save frees megabytes on several threads' heaps, whose free pages glibc keeps otherwise: a long
  // session grew by about a tenth more without this. About a millisecond, out of the saver's way.
  runInBackground("npc store: give back the save's memory", [](std::stop_token) { platform::releaseFreeMemory(); });
  noteSaveOutcome(written);
  return written;
}

std::string fileNameForKey(const std::string& key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    out += plain ? c : '_';
  }
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}

}  // namespace corvane::npcs
